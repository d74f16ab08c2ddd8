#include "report/page_geometry.h"

#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>

namespace lotdraw::report {

namespace {

QFont makeFont(const TextObject &t, double pointSize)
{
    QFont font(t.fontFamily);
    font.setPointSizeF(pointSize);
    font.setBold(t.bold);
    font.setItalic(t.italic);
    font.setUnderline(t.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

Qt::Alignment alignment(HAlign a)
{
    switch (a) {
    case HAlign::Center:
        return Qt::AlignHCenter;
    case HAlign::Right:
        return Qt::AlignRight;
    case HAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Lays the text out in paint units for a box `width` wide; returns the height of the lines.
double layOut(QTextLayout &layout, double width)
{
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

TextLayout layText(const TextObject &t, const QString &shown, double pointSize,
                   QTextOption::WrapMode wrap, double width)
{
    TextLayout laid;
    laid.pointSize = pointSize;
    laid.layout = std::make_unique<QTextLayout>(shown, makeFont(t, pointSize), layoutDevice());
    QTextOption option(alignment(t.hAlign));
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    laid.height = layOut(*laid.layout, width);
    return laid;
}

bool fits(const TextLayout &laid, double width, double height)
{
    if (laid.height > height + 0.01)
        return false;
    // Height alone is not enough: a word too long for the box, or a line without wrapping, can run
    // past the width without adding a line.
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        if (laid.layout->lineAt(i).naturalTextWidth() > width + 0.01)
            return false;
    return true;
}

// The lines at the size that fits, shrinking when the object asks for it.
TextLayout arrange(const TextObject &t, const QRectF &inner)
{
    const QString shown = displayText(t.text);
    if (!t.shrinkToFit || shown.isEmpty()) {
        const auto wrap =
            t.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
        return layText(t, shown, t.fontSize, wrap, inner.width());
    }
    // Shrinking keeps words whole as long as a size lets them fit.
    const auto wrap = t.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap;
    TextLayout full = layText(t, shown, t.fontSize, wrap, inner.width());
    if (fits(full, inner.width(), inner.height()))
        return full;
    int low = std::max(2, int(std::ceil(t.minSize * 2 - 1e-9)));
    int high = int(std::floor(t.fontSize * 2)) - 1; // sizes in half points, so that RTF keeps them
    if (high < low)
        return full;
    TextLayout best = layText(t, shown, low / 2.0, wrap, inner.width());
    if (!fits(best, inner.width(), inner.height())) {
        if (t.wordWrap)
            return layText(t, shown, low / 2.0, QTextOption::WrapAtWordBoundaryOrAnywhere,
                           inner.width());
        return best;
    }
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        TextLayout trial = layText(t, shown, middle / 2.0, wrap, inner.width());
        if (fits(trial, inner.width(), inner.height())) {
            low = middle;
            best = std::move(trial);
        } else {
            high = middle - 1;
        }
    }
    return best;
}

// The box less the padding, in paint units, as the layout uses it.
QRectF innerBox(const TextObject &t)
{
    const double pad = t.padding * unitsPerMm;
    QRectF inner = toUnits(t.rect).adjusted(pad, pad, -pad, -pad);
    if (inner.width() < 1)
        inner.setWidth(1);
    if (inner.height() < 1)
        inner.setHeight(1);
    return inner;
}

// Whether the text fits its box at a size, broken as a fit group breaks it: words whole.
bool fitsAt(const TextObject &t, const QString &shown, double pointSize)
{
    const QRectF inner = innerBox(t);
    const auto wrap = t.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap;
    return fits(layText(t, shown, pointSize, wrap, inner.width()), inner.width(), inner.height());
}

// The text cut at its end with "…" so that it fits its box at its own size: as many lines as the
// box holds, the last one as long as room is left for the mark.
QString cutToFit(const TextObject &t)
{
    const QString ellipsis(QChar(0x2026));
    const QString shown = displayText(t.text);
    const QRectF inner = innerBox(t);
    const auto wrap = t.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
    const TextLayout full = layText(t, shown, t.fontSize, wrap, inner.width());
    int keep = 1;
    while (keep < full.layout->lineCount()) {
        const QTextLine next = full.layout->lineAt(keep);
        if (next.y() + next.height() > inner.height() + 0.01)
            break;
        ++keep;
    }
    const QTextLine last = full.layout->lineAt(keep - 1);
    const QString head = shown.left(last.textStart());
    QString tail = shown.mid(last.textStart(), last.textLength());
    if (tail.endsWith(QChar::LineSeparator))
        tail.chop(1);
    auto candidate = [&](qsizetype length) {
        if (length > 0 && tail[length - 1].isHighSurrogate())
            --length;
        QString kept = tail.left(length);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        return head + kept + ellipsis;
    };
    // The longest piece of the last line that leaves room for the mark.
    qsizetype low = 0;
    qsizetype high = tail.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        const TextLayout trial = layText(t, candidate(middle), t.fontSize, wrap, inner.width());
        if (fits(trial, inner.width(), inner.height()))
            low = middle;
        else
            high = middle - 1;
    }
    QString cut = candidate(low);
    cut.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return cut;
}

double verticalOffset(VAlign a, double room, double height)
{
    // Text as tall as the box or taller starts at the top, so that its first lines stay visible.
    // Otherwise, with room 100 and height 40, centring gives 30 and bottom gives 60.
    if (height >= room)
        return 0;
    switch (a) {
    case VAlign::Center:
        return (room - height) / 2;
    case VAlign::Bottom:
        return room - height;
    case VAlign::Top:
        break;
    }
    return 0;
}

QRectF toMm(const QRectF &units)
{
    return {units.x() / unitsPerMm, units.y() / unitsPerMm, units.width() / unitsPerMm,
            units.height() / unitsPerMm};
}

} // namespace

QString displayText(const QString &text)
{
    QString shown = text;
    // Pairs go first, or the next replacement would turn one Windows line end into two breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    // QTextLayout breaks a line at this separator but not at a plain newline.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

QRectF toUnits(const QRectF &mm)
{
    return {mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm,
            mm.height() * unitsPerMm};
}

TextLayout layOutText(const TextObject &t)
{
    const QRectF inner = innerBox(t);
    TextLayout laid = arrange(t, inner);
    laid.inner = inner;
    laid.origin =
        QPointF(inner.left(), inner.top() + verticalOffset(t.vAlign, inner.height(), laid.height));
    return laid;
}

TextPlacement placeText(const TextObject &t)
{
    const TextLayout laid = layOutText(t);
    TextPlacement placement;
    placement.pointSize = laid.pointSize;
    placement.font = makeFont(t, laid.pointSize);
    placement.inner = toMm(laid.inner);
    placement.textBounds = toMm(QRectF(laid.inner.left(), laid.origin.y(), laid.inner.width(),
                                       std::min(laid.height, laid.inner.height())));
    const QString shown = laid.layout->text();
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        QString piece = shown.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        placement.lines.append(piece);
    }
    return placement;
}

QRectF objectBounds(const ReportObject &object)
{
    if (const auto *l = std::get_if<LineObject>(&object)) {
        // A line of width 0.5 covers 0.25 mm on either side; anything thinner than 0.1 counts as
        // 0.1. Normalizing handles lines drawn upwards or to the left.
        const double half = std::max(l->width, 0.1) / 2;
        return QRectF(l->from, l->to).normalized().adjusted(-half, -half, half, half);
    }
    QRectF box;
    double widthMm = 0;
    std::visit(
        [&](const auto &o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (!std::is_same_v<T, LineObject>)
                box = o.rect;
            if constexpr (std::is_same_v<T, ShapeObject>)
                widthMm = o.frameColor.isValid() ? o.frameWidth : 0;
            else if constexpr (!std::is_same_v<T, LineObject>)
                widthMm = o.frame.sides ? o.frame.width : 0;
        },
        object);
    const double half = std::max(widthMm, 0.1) / 2;
    return box.adjusted(-half, -half, half, half);
}

void fitGroups(std::vector<Page> &pages)
{
    struct Group {
        std::vector<TextObject *> members;
        int halfPoints = 0;
        enum { Waiting, Fitting, Done } state = Waiting;
    };
    std::map<QString, Group> groups;
    std::vector<QString> order;
    for (Page &page : pages)
        for (ReportObject &object : page.objects)
            if (auto *t = std::get_if<TextObject>(&object); t && !t->fitGroup.isEmpty()) {
                Group &group = groups[t->fitGroup];
                if (group.members.empty())
                    order.push_back(t->fitGroup);
                group.members.push_back(t);
            }
    // Sizes in half points, as shrinking counts them; a group below another is fitted after it.
    std::function<int(Group &)> fit = [&](Group &group) {
        if (group.state != Group::Waiting)
            return group.halfPoints; // done, or a group below itself: no bound from it
        group.state = Group::Fitting;
        int high = 800;
        int low = 2;
        for (const TextObject *t : group.members) {
            high = std::min(high, int(std::floor(t->fontSize * 2 + 1e-9)));
            low = std::max(low, int(std::ceil(t->minSize * 2 - 1e-9)));
        }
        for (const TextObject *t : group.members) {
            const auto above = groups.find(t->fitBelow);
            if (t->fitBelow.isEmpty() || above == groups.end() ||
                above->second.state == Group::Fitting)
                continue;
            high = std::min(high, fit(above->second) - 2);
        }
        high = std::max(high, 2);
        low = std::min(low, high); // staying below the other group comes first
        const std::size_t count = group.members.size();
        std::vector<QString> shown;
        for (const TextObject *t : group.members)
            shown.push_back(displayText(t->text));
        // The largest size at which each text fits, where one layout tells: the width and the
        // height of a single line grow with the size in proportion (design metrics, no hinting).
        // Negative: a text that may wrap, tried at each size.
        std::vector<double> limit(count, -1);
        for (std::size_t i = 0; i < count; ++i) {
            const TextObject &t = *group.members[i];
            if (shown[i].isEmpty()) {
                limit[i] = 1e9;
            } else if (!t.wordWrap && !shown[i].contains(QChar::LineSeparator)) {
                const QRectF inner = innerBox(t);
                const TextLayout laid =
                    layText(t, shown[i], high / 2.0, QTextOption::NoWrap, inner.width());
                const double width = laid.layout->lineAt(0).naturalTextWidth();
                limit[i] = high / 2.0 *
                           std::min(inner.width() / std::max(width, 1e-6),
                                    inner.height() / std::max(laid.height, 1e-6));
            }
        }
        // Near its limit, or without one, a text is laid out at the size to tell.
        auto fits = [&](std::size_t i, int halfPoints) {
            const double size = halfPoints / 2.0;
            if (limit[i] >= 0 && limit[i] > size * 1.02)
                return true;
            if (limit[i] >= 0 && limit[i] < size * 0.98)
                return false;
            return fitsAt(*group.members[i], shown[i], size);
        };
        // The tightest first: a size too large is told by the first text tried.
        std::vector<std::size_t> tightest(count);
        std::iota(tightest.begin(), tightest.end(), std::size_t(0));
        std::stable_sort(tightest.begin(), tightest.end(), [&](std::size_t a, std::size_t b) {
            return (limit[a] < 0 ? 1e10 : limit[a]) < (limit[b] < 0 ? 1e10 : limit[b]);
        });
        auto allFit = [&](int halfPoints) {
            return std::all_of(tightest.begin(), tightest.end(),
                               [&](std::size_t i) { return fits(i, halfPoints); });
        };
        int best = high;
        bool bestFits = allFit(high);
        if (!bestFits) {
            bool lowFits = false;
            while (low < high) {
                const int middle = (low + high + 1) / 2;
                if (allFit(middle)) {
                    low = middle;
                    lowFits = true;
                } else {
                    high = middle - 1;
                }
            }
            best = low;
            bestFits = lowFits;
        }
        for (std::size_t i = 0; i < count; ++i) {
            TextObject &t = *group.members[i];
            const bool cut = !bestFits && !fits(i, best);
            t.fontSize = best / 2.0;
            t.shrinkToFit = false;
            if (cut)
                t.text = cutToFit(t);
        }
        group.halfPoints = best;
        group.state = Group::Done;
        return best;
    };
    for (const QString &name : order)
        fit(groups[name]);
    // What is printed is final: plain texts of their size.
    for (auto &[name, group] : groups)
        for (TextObject *t : group.members) {
            t->fitGroup.clear();
            t->fitBelow.clear();
        }
}

} // namespace lotdraw::report
