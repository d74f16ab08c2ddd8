#include "report/report_page.h"

#include "rtf/rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>
#include <vector>

namespace lotdraw::report {

const QString &objectName(const ReportObject &object)
{
    return std::visit([](const auto &o) -> const QString & { return o.name; }, object);
}

QString objectText(const ReportObject &object)
{
    if (const auto *text = std::get_if<TextObject>(&object))
        return text->text;
    if (const auto *rich = std::get_if<RichTextObject>(&object))
        return rich->document ? rich->document->toPlainText() : QString();
    return {};
}

// Spans come out in ascending order and never overlap, since each search resumes after the last
// closing bracket. "[]" also yields a span, of length 2.
std::vector<std::pair<int, int>> findNames(const QString &text)
{
    std::vector<std::pair<int, int>> spans;
    int from = 0;
    for (;;) {
        const int open = text.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        const int close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        // "[[a]" names "a": the innermost opening bracket starts the name.
        const int inner = text.lastIndexOf(QLatin1Char('['), close);
        // For "x[[a]", open is 1, close is 4 and inner is 2, which gives the span (2, 3).
        spans.emplace_back(inner, close - inner + 1);
        from = close + 1;
    }
    return spans;
}

QPaintDevice *layoutDevice()
{
    // Built on the first call and kept until the program ends, so callers may hold the pointer but
    // must not delete it.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 720 dots per inch, as dots per metre.
        image.setDotsPerMeterX(28346);
        image.setDotsPerMeterY(28346);
        return image;
    }();
    return &device;
}

namespace {

struct Occurrence {
    int position; // in the document
    int length;
};

std::vector<Occurrence> documentNames(const QTextDocument &document)
{
    std::vector<Occurrence> found;
    // Paragraphs are searched one by one, so a bracket opened in one is never closed by another.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const auto &[start, length] : findNames(text))
            found.push_back({block.position() + start, length});
    }
    return found;
}

} // namespace

QStringList richDocumentNames(const QTextDocument &document)
{
    QStringList names;
    // The raw text keeps one character per document position, paragraph ends included, so document
    // positions index it directly.
    const QString all = document.toRawText();
    for (const Occurrence &o : documentNames(document))
        names.append(all.mid(o.position + 1, o.length - 2));
    return names;
}

QStringList richTextNames(const QByteArray &rtf)
{
    // A document that is never asked for its layout is never laid out.
    QTextDocument document;
    rtf::readRtf(rtf, document);
    return richDocumentNames(document);
}

namespace {

// No character larger than `points`: a glyph taller than its box shows nothing more, and the text
// layout slows down beyond measure at the sizes RTF can ask for.
void capFontSizes(QTextDocument &document, double points)
{
    QFont font = document.defaultFont();
    if (font.pointSizeF() > points) {
        font.setPointSizeF(points);
        document.setDefaultFont(font);
    }
    QTextCharFormat capped;
    capped.setFontPointSize(points);
    // The places first, the changes after: a changed format merges and splits the fragments, and
    // an iterator over them would run into freed ones.
    std::vector<QTextBlock> largeBlocks;
    std::vector<std::pair<int, int>> largeFragments; // position and length
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().fontPointSize() > points)
            largeBlocks.push_back(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontPointSize() > points)
                largeFragments.emplace_back(fragment.position(), fragment.length());
        }
    }
    for (const QTextBlock &block : largeBlocks) {
        QTextCursor cursor(block);
        cursor.mergeBlockCharFormat(capped);
    }
    for (const auto &[position, length] : largeFragments) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(capped);
    }
}

// Leaves out the paragraphs that begin below `height` (paint units): the layout goes no further
// than the first of them.
void cutBelow(QTextDocument &document, double height)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        if (layout->blockBoundingRect(block).top() < height)
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(block.position() - 1); // the end of the paragraph before
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    }
}

} // namespace

std::shared_ptr<QTextDocument> buildRichDocument(const QByteArray &rtf, const QStringList &values,
                                                 const QSizeF &boxMm)
{
    auto document = std::make_shared<QTextDocument>();
    // Read and filled in before it has a layout, so that nothing is laid out on the way.
    rtf::readRtf(rtf, *document);
    if (!values.isEmpty()) {
        std::vector<Occurrence> names = documentNames(*document);
        const std::size_t count = std::min<std::size_t>(names.size(), std::size_t(values.size()));
        // From the end, so that the positions still to come stay valid.
        for (std::size_t i = count; i-- > 0;) {
            QTextCursor cursor(document.get());
            cursor.setPosition(names[i].position + 1);
            const QTextCharFormat format = cursor.charFormat();
            cursor.setPosition(names[i].position);
            cursor.setPosition(names[i].position + names[i].length, QTextCursor::KeepAnchor);
            cursor.insertText(values[int(i)], format);
        }
    }
    const double boxPoints = boxMm.height() / 25.4 * 72;
    capFontSizes(*document, std::clamp(boxPoints, 1.0, maxRichPointSize));
    document->documentLayout()->setPaintDevice(layoutDevice());
    // The text layout counts margins in pixels of a 96 dpi screen and scales them to its device.
    document->setDocumentMargin(0.5 / 25.4 * 96);
    document->setTextWidth(std::max(1.0, boxMm.width() * unitsPerMm));
    cutBelow(*document, boxMm.height() * unitsPerMm);
    return document;
}

} // namespace lotdraw::report
