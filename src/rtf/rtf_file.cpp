#include "common/error.h"
#include "common/file.h"
#include "rtf/rtf.h"

#include <QStringDecoder>
#include <QTextDocument>

namespace lotdraw::rtf {

namespace {

// Text that is not RTF: UTF-8 when it is valid UTF-8, else code page 1251. A NUL byte is in no
// text file of either kind, so such a file (UTF-16, or a binary file) is not read as text.
bool decodePlainText(const QByteArray &data, QString *text)
{
    if (data.contains('\0'))
        return false;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *text = utf8.decode(data);
    if (!utf8.hasError())
        return true;
    QStringDecoder cp1251("windows-1251", QStringConverter::Flag::Stateless);
    if (!cp1251.isValid())
        return false;
    *text = cp1251.decode(data);
    return !cp1251.hasError();
}

} // namespace

ReadAs loadFile(const QString &fileName, QTextDocument &doc)
{
    // The first line as the editor's own; the system's reason, where there is one, below it.
    files::Texts texts;
    texts.missing = QStringLiteral("Cannot open file %1");
    texts.cannotOpen = QStringLiteral("Cannot open file %1\n%2");
    texts.cannotRead = QStringLiteral("Failed to Load Stream\n%2");
    const QByteArray data = files::readFile(fileName, texts);

    if (isRtf(data)) {
        readRtf(data, doc);
        return ReadAs::Rtf;
    }
    QString text;
    if (!decodePlainText(data, &text))
        throw Error(QStringLiteral("Failed to Load Stream"));
    // A final line end closes the last line; it starts no empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.setPlainText(text);
    doc.setUndoRedoEnabled(undo);
    doc.setModified(false);
    return ReadAs::PlainText;
}

void saveFile(const QString &fileName, const QTextDocument &doc)
{
    files::Texts texts;
    texts.cannotCreate = QStringLiteral("Cannot create file %1\n%2");
    texts.cannotWrite = QStringLiteral("Failed to Save Stream\n%2");
    // The whole text is ready before the file is touched, so that a folder that takes no new
    // file beside it can still have the file itself written over.
    const QByteArray data = writeRtf(doc);
    files::writeFile(fileName, data, texts, files::Replace::BesideOrInPlace);
}

} // namespace lotdraw::rtf
