/*
 * Draws icons from SVG files at whatever size is asked. Pixmap requests go through scaledPixmap to
 * paint, which renders the loaded file into the target rectangle.
 */
#include "app/svg_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lotdraw::app {

namespace {

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString &path) : m_path(path), m_renderer(path) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        m_renderer.render(painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // Size 16x16 at scale 2.0 gives 32x32 real pixels; the ratio set below makes the pixmap
        // still count as 16x16 when drawn.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is changed again and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    // A QSvgRenderer can't be copied, so the clone loads the path anew.
    QIconEngine *clone() const override { return new SvgIconEngine(m_path); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("lotdraw-svg"); }
    bool isNull() override { return !m_renderer.isValid(); }

private:
    QString m_path;
    QSvgRenderer m_renderer;
};

} // namespace

QIcon svgIcon(const QString &path)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(path));
}

} // namespace lotdraw::app
