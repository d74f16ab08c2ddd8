#include "app/svg_icon.h"

#include "app/drawn_icons.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>
#include <vector>

namespace lotdraw::app {

namespace {

// The picture of `path` at `size`, as drawn when the program was built; null when it was not.
QImage drawnPicture(const QString &path, const QSize &size)
{
    if (size.width() != size.height())
        return QImage();
    for (int i = 0; i < kDrawnIconCount; ++i) {
        const DrawnIcon &d = kDrawnIcons[i];
        if (d.size == size.width() && path == QLatin1String(d.path))
            return QImage(reinterpret_cast<const uchar *>(d.pixels), d.size, d.size,
                          QImage::Format_ARGB32_Premultiplied);
    }
    return QImage();
}

bool anyDrawn(const QString &path)
{
    for (int i = 0; i < kDrawnIconCount; ++i) {
        if (path == QLatin1String(kDrawnIcons[i].path))
            return true;
    }
    return false;
}

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString &path) : m_path(path) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        renderer().render(painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Qt 6.4 gives `size` in device pixels already (the size shown times `scale`): the picture
    // is drawn at that size, not scaled again.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The picture is the same in every mode but the disabled one, which is that picture
        // faded: the SVG is drawn once a size, and a button asks for it at every paint.
        const bool faded = mode == QIcon::Disabled;
        for (const Drawn &d : m_drawn) {
            if (d.size == size && d.faded == faded && d.state == state && d.scale == scale)
                return d.pixmap;
        }
        // At a scale of one the picture was most likely drawn when the program was built.
        const QImage drawn = !faded && scale == 1.0 ? drawnPicture(m_path, size) : QImage();
        if (!drawn.isNull()) {
            QPixmap pm = QPixmap::fromImage(drawn);
            m_drawn.push_back({size, faded, state, scale, pm});
            return pm;
        }
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            if (faded) {
                p.setOpacity(0.35);
                p.drawPixmap(QRect(QPoint(0, 0), pm.size()),
                             scaledPixmap(size, QIcon::Normal, state, scale));
            } else {
                renderer().render(&p, QRectF(QPoint(0, 0), pm.size()));
            }
        }
        pm.setDevicePixelRatio(scale);
        m_drawn.push_back({size, faded, state, scale, pm});
        return pm;
    }
    QIconEngine *clone() const override { return new SvgIconEngine(m_path); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // The sizes a window manager is given of a window's icon: without them the platform draws
    // it at 128 pixels as well, which costs the start more than every other picture.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(32, 32), QSize(48, 48)};
    }
    QString key() const override { return QStringLiteral("lotdraw-svg"); }
    // A picture drawn when the program was built is not read again to say so.
    bool isNull() override { return !anyDrawn(m_path) && !renderer().isValid(); }

private:
    struct Drawn {
        QSize size;
        bool faded;
        QIcon::State state;
        qreal scale;
        QPixmap pixmap;
    };

    // Read when first drawn: a hidden button's picture is never read.
    QSvgRenderer &renderer()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
    std::vector<Drawn> m_drawn;
};

} // namespace

QIcon svgIcon(const QString &path)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(path));
}

} // namespace lotdraw::app
