#include "common/error.h"
#include "rtf/rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

void loadFile(const QString &fileName, QTextDocument &doc)
{
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(fileName);
    if (QFileInfo(fileName).isDir())
        throw Error(cannotOpen);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(cannotOpen);
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Failed to Load Stream"));
    file.close();

    if (isRtf(data)) {
        readRtf(data, doc);
        return;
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
}

void saveFile(const QString &fileName, const QTextDocument &doc)
{
    const QString cannotCreate = QStringLiteral("Cannot create file %1").arg(fileName);
    if (QFileInfo(fileName).isDir())
        throw Error(cannotCreate);
    const QByteArray data = writeRtf(doc);
    // QSaveFile writes beside the target and renames over it on commit; an unfinished save is
    // dropped with the temporary file and leaves the old one as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotCreate);
    if (file.write(data) != data.size() || !file.commit()) {
        file.cancelWriting();
        throw Error(QStringLiteral("Failed to Save Stream"));
    }
}

} // namespace lotdraw::rtf
