/*
 * Exercises saving a text document to a file and loading it back, for the most part where the file
 * system refuses. The tests work in a temporary directory made current, and one shared document
 * serves both as the text to save and as proof that a failed load left its target alone. Errors
 * are caught as strings and compared whole, with "<no error>" standing for a call that threw
 * nothing. Tests that rely on file permissions first probe whether these bind the current user and
 * skip if not, while scoped guards force similar failures for everyone.
 */
#include "common/error.h"
#include "common/os_file.h"
#include "rtf/rtf.h"
#include "rtf_document.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using lotdraw::rtf::loadFile;
using lotdraw::rtf::saveFile;
using testsupport::readAll;
using testsupport::writeAll;

using testsupport::errorOf;

namespace {

// The message of the lotdraw::Error that `action` throws, or "" when it throws none.
class RtfFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes its files
        // into the directory the process was started from.
        ASSERT_TRUE(m_dir.isValid());
        // Error texts name the file as it was given, so the tests give relative names.
        m_oldCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_doc.setPlainText(QStringLiteral("Текст редактора"));
    }
    // Runs before the members are destroyed, so the process has already left the temporary
    // directory when m_dir deletes it.
    void TearDown() override { QDir::setCurrent(m_oldCurrent); }

    // True when this process can write into a read-only directory (it runs as root).
    static bool permissionsIgnored(const QString &dir)
    {
        QFile probe(dir + QStringLiteral("/probe"));
        const bool ok = probe.open(QIODevice::WriteOnly);
        // Opening for writing has created the file, so it is removed again; otherwise it would
        // show up in later directory listings.
        if (ok)
            probe.remove();
        return ok;
    }

    // Everything in the test directory, sorted by name. Hidden files and folders are included so
    // that a temporary file left behind by a save is noticed whatever it is called.
    QStringList entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_oldCurrent;
    QTextDocument m_doc;
};

TEST_F(RtfFile, SaveThenLoadGivesTheSameDocument)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontFamilies({QStringLiteral("DejaVu Serif")});
    c.insertText(QStringLiteral("Жеребьевка"), bold);
    c.insertBlock();
    c.insertText(QStringLiteral("второй абзац"));

    saveFile(QStringLiteral("Header.rtf"), doc);
    EXPECT_TRUE(lotdraw::rtf::isRtf(readAll(QStringLiteral("Header.rtf"))));
    loadFile(QStringLiteral("Header.rtf"), m_doc);
    // m_doc held the text from SetUp before the load, so equality also shows that loading replaces
    // the content and does not add to it.
    EXPECT_EQ(describe(m_doc, true), describe(doc, true));

    // A second save replaces the file and leaves nothing else behind.
    doc.setPlainText(QStringLiteral("другой"));
    saveFile(QStringLiteral("Header.rtf"), doc);
    loadFile(QStringLiteral("Header.rtf"), m_doc);
    EXPECT_EQ(m_doc.toPlainText(), QStringLiteral("другой"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Header.rtf")});
}

// One file content and the text it must load as. The text also gives the expected number of
// paragraphs, one more than its line feeds.
struct PlainCase {
    const char *name;
    QByteArray bytes;
    QString text;
};

TEST_F(RtfFile, TextThatIsNotRtfLoadsAsPlainText)
{
    const QString russian = QStringLiteral("Первенство города\nпо шахматам, ёЁ №");
    QStringEncoder cp1251("windows-1251");
    // An encoder is invalid when Qt has no converter for the named code page; the Cp1251 cases
    // below would then test nothing.
    ASSERT_TRUE(cp1251.isValid());
    const QByteArray ansi = cp1251.encode(russian);
    const PlainCase cases[] = {
        {"Utf8", russian.toUtf8(), russian},
        {"Utf8WithBom", "\xEF\xBB\xBF" + russian.toUtf8(), russian},
        {"Cp1251", ansi, russian},
        {"Cp1251WindowsLines", QByteArray(ansi).replace("\n", "\r\n"), russian},
        {"AsciiLooksLikeNeither", "{rtf1 not rich text}\\par", "{rtf1 not rich text}\\par"},
        {"Empty", "", ""},
        // A final line end closes the last line and adds no empty one.
        {"FinalLineEnd", russian.toUtf8() + "\n", russian},
        {"FinalWindowsLineEnd", QByteArray(ansi).replace("\n", "\r\n") + "\r\n", russian},
        {"EmptyLastLine", "A\n\n", "A\n"},
        {"OnlyALineEnd", "\r\n", ""},
    };
    for (const PlainCase &c : cases) {
        writeAll(QStringLiteral("Header.rtf"), c.bytes);
        loadFile(QStringLiteral("Header.rtf"), m_doc);
        EXPECT_EQ(m_doc.toPlainText(), c.text) << c.name;
        // Counted apart from the text because toPlainText shows a line break inside a paragraph as
        // "\n" too. For "A\n\n" the last line end closes a line, leaving "A\n": one line feed, so
        // two blocks. "\r\n" leaves "" and one block.
        EXPECT_EQ(m_doc.blockCount(), c.text.count(QLatin1Char('\n')) + 1) << c.name;
        // Written back as RTF, it reads back the same lines.
        saveFile(QStringLiteral("Back.rtf"), m_doc);
        // A fresh document, so the text found in it can only have come from Back.rtf.
        QTextDocument back;
        loadFile(QStringLiteral("Back.rtf"), back);
        EXPECT_EQ(back.toPlainText(), c.text) << c.name;
        EXPECT_EQ(back.blockCount(), m_doc.blockCount()) << c.name;
    }
}

TEST_F(RtfFile, RtfAfterWhitespaceIsRtf)
{
    writeAll(QStringLiteral("Header.rtf"), " \r\n\t{\\rtf1 \\b x}");
    loadFile(QStringLiteral("Header.rtf"), m_doc);
    EXPECT_EQ(describe(m_doc), "<b>x</>");
}

TEST_F(RtfFile, BytesThatAreNoTextFailToLoad)
{
    // A byte order mark and four 16-bit characters, hence 8 bytes without the terminator. The
    // lengths here and in the second sample are given explicitly because both contain zero bytes,
    // at which a plain C string would end.
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"Text"), 8);
    for (const QByteArray &bytes : {utf16, QByteArray("abc\0def", 7)}) {
        writeAll(QStringLiteral("Header.rtf"), bytes);
        EXPECT_EQ(errorOf([&] { loadFile(QStringLiteral("Header.rtf"), m_doc); }),
                  QStringLiteral("Failed to Load Stream"));
        // m_doc is not reset between the samples, so each failed load has to leave it untouched.
        EXPECT_EQ(m_doc.toPlainText(), QStringLiteral("Текст редактора"));
    }
}

TEST_F(RtfFile, FileThatCannotBeOpened)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("folder.rtf")));
    // The reason, where there is one, on a line of its own.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("missing.rtf"), QString()},
        {QStringLiteral("folder.rtf"), QStringLiteral("\nэто папка")},
        {QStringLiteral("no such dir/Header.rtf"), QString()}};
    for (const auto &[name, reason] : cases) {
        // Each reason brings its own leading line feed, so an empty one means the message must end
        // right after the file name.
        EXPECT_EQ(errorOf([&] { loadFile(name, m_doc); }),
                  QStringLiteral("Cannot open file ") + name + reason);
        EXPECT_EQ(m_doc.toPlainText(), QStringLiteral("Текст редактора"));
    }
}

TEST_F(RtfFile, FileWithoutReadPermissionCannotBeOpened)
{
    writeAll(QStringLiteral("Header.rtf"), "{\\rtf1 x}");
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("Header.rtf"), QFileDevice::WriteOwner));
    QFile probe(QStringLiteral("Header.rtf"));
    // Root can open the file regardless of its mode, in which case the error expected below would
    // not occur.
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files without read permission";
    EXPECT_EQ(errorOf([&] { loadFile(QStringLiteral("Header.rtf"), m_doc); }),
              QStringLiteral("Cannot open file Header.rtf\n") +
                  QString::fromLocal8Bit(strerror(EACCES)));
    EXPECT_EQ(m_doc.toPlainText(), QStringLiteral("Текст редактора"));
}

TEST_F(RtfFile, ReadErrorFailsToLoad)
{
    // Reading a process's own memory file at offset 0 opens but fails.
    const QString name = QStringLiteral("/proc/self/mem");
    if (!QFile::exists(name))
        GTEST_SKIP() << "no " << name.toStdString();
    // The open succeeds and the read fails, so the message is the one for loading, not "Cannot
    // open file", followed by the system's text for EIO.
    EXPECT_EQ(errorOf([&] { loadFile(name, m_doc); }),
              QStringLiteral("Failed to Load Stream\n") + QString::fromLocal8Bit(strerror(EIO)));
    EXPECT_EQ(m_doc.toPlainText(), QStringLiteral("Текст редактора"));
}

TEST_F(RtfFile, TargetThatIsADirectoryCannotBeCreated)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Header.rtf")));
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); }),
              QStringLiteral("Cannot create file Header.rtf\nэто папка"));
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("missing/Header.rtf"), m_doc); }),
              QStringLiteral("Cannot create file missing/Header.rtf\n") +
                  QString::fromLocal8Bit(strerror(ENOENT)));
    // Neither failed save may leave a temporary file or create the folder "missing".
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Header.rtf")});
    EXPECT_TRUE(QFileInfo(QStringLiteral("Header.rtf")).isDir());
}

// A folder that takes no new file beside Header.rtf: the file itself is written over, once the
// whole new text is ready; only a file that cannot be written either gives the error.
TEST_F(RtfFile, ReadOnlyDirectoryHasAWritableFileWrittenInPlace)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("ro")));
    writeAll(QStringLiteral("ro/Header.rtf"), "{\\rtf1 old, longer than the new text is}");
    writeAll(QStringLiteral("ro/Locked.rtf"), "{\\rtf1 old}");
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("ro/Locked.rtf"), QFileDevice::ReadOwner));
    // Without write permission the folder takes no new entries; the execute bit stays because
    // files inside cannot be reached by name without it.
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("ro"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (permissionsIgnored(QStringLiteral("ro"))) {
        // Write permission is given back before leaving, since deleting the files in this folder,
        // as m_dir does at the end, requires it. The same is done after the checks below.
        QFile::setPermissions(QStringLiteral("ro"), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
        GTEST_SKIP() << "this user writes into read-only directories";
    }
    m_doc.setPlainText(QStringLiteral("новый"));
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("ro/Header.rtf"), m_doc); }), "<no error>");
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("ro/Locked.rtf"), m_doc); }),
              QStringLiteral("Cannot create file ro/Locked.rtf\nфайл только для чтения"));
    EXPECT_EQ(readAll(QStringLiteral("ro/Locked.rtf")), "{\\rtf1 old}");
    // Listed with hidden files, to show that the attempts left nothing beside the two originals.
    EXPECT_EQ(QDir(QStringLiteral("ro")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Header.rtf"), QStringLiteral("Locked.rtf")}));
    QFile::setPermissions(QStringLiteral("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTextDocument back;
    loadFile(QStringLiteral("ro/Header.rtf"), back);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("новый"));
}

// A folder that takes no new file, for every user: the header written in place, and a write that
// fails half way leaves the old text whole.
TEST_F(RtfFile, AWriteInPlaceThatFailsLeavesTheOldText)
{
    const QByteArray old = "{\\rtf1 old}";
    writeAll(QStringLiteral("Header.rtf"), old);
    m_doc.setPlainText(QString(20000, QLatin1Char('x')));
    // Lives to the end of the test, so it covers every save below, whereas the write budget ends
    // with the inner block.
    const testsupport::NoNewFiles readOnlyFolder;
    {
        const testsupport::WriteBudget diskFull(4096);
        EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); }),
                  QStringLiteral("Failed to Save Stream\n") + lotdraw::os::diskFullText());
    }
    EXPECT_EQ(readAll(QStringLiteral("Header.rtf")), old);
    // The same save as before, now without the budget: the earlier failure came from the limit
    // alone, and writing over the existing file works.
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); }), "<no error>");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Header.rtf")});
    QTextDocument back;
    loadFile(QStringLiteral("Header.rtf"), back);
    EXPECT_EQ(back.toPlainText(), m_doc.toPlainText());
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Other.rtf"), m_doc); }),
              QStringLiteral("Cannot create file Other.rtf\n") + lotdraw::os::accessDeniedText())
        << "no file to write over";
}

// The same failures through the budgets of the file boundary, for every user, root included.
TEST_F(RtfFile, AFullDiskOrAShortReadKeepsEverythingAsItWas)
{
    writeAll(QStringLiteral("Header.rtf"), "{\\rtf1 old}");
    m_doc.setPlainText(QString(20000, QLatin1Char('x')));
    {
        // No guard against new files here, unlike the test above, so the entries check below also
        // covers a partly written new file. The 20000 characters are far more than the 4096 bytes
        // allowed.
        const testsupport::WriteBudget diskFull(4096);
        EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); }),
                  QStringLiteral("Failed to Save Stream\n") + lotdraw::os::diskFullText());
    }
    EXPECT_EQ(readAll(QStringLiteral("Header.rtf")), "{\\rtf1 old}");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Header.rtf")});
    {
        // The file has 11 bytes and only 5 can be read. The load must report this and not take the
        // beginning for the whole text.
        const testsupport::ReadBudget cut(5);
        EXPECT_EQ(errorOf([&] { loadFile(QStringLiteral("Header.rtf"), m_doc); }),
                  QStringLiteral("Failed to Load Stream\nфайл короче, чем ожидалось"));
    }
    EXPECT_EQ(m_doc.toPlainText(), QString(20000, QLatin1Char('x')));
}

// The folder itself is writable, so the old file could be swapped for a new one despite its mode;
// the save has to respect the file's own permission and refuse.
TEST_F(RtfFile, ReadOnlyFileIsNotReplaced)
{
    writeAll(QStringLiteral("Header.rtf"), "{\\rtf1 old}");
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("Header.rtf"), QFileDevice::ReadOwner));
    QFile probe(QStringLiteral("Header.rtf"));
    // Append opens the file without truncating it, so the probe does not alter the content.
    if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
        GTEST_SKIP() << "this user writes read-only files";
    EXPECT_EQ(errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); }),
              QStringLiteral("Cannot create file Header.rtf\nфайл только для чтения"));
    EXPECT_EQ(readAll(QStringLiteral("Header.rtf")), "{\\rtf1 old}");
}

// The file-size limit makes the write itself fail, for every user, root included.
class FileSizeLimit {
public:
    // Lowers the limit for the whole process until the object is destroyed, so it should live only
    // around the write under test. A value above the hard limit is refused, which ok() reports.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process; when it is ignored, the write past the limit
        // returns EFBIG instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit changes. The hard limit keeps its old value, so an ordinary user may
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes first: with the old handler back while the limit still held, a large
        // write could kill the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

TEST_F(RtfFile, FailedWriteKeepsTheOldFile)
{
    writeAll(QStringLiteral("Header.rtf"), "{\\rtf1 old}");
    m_doc.setPlainText(QString(20000, QLatin1Char('x')));
    // Declared outside the block so that it is checked once the limit is lifted; a failure message
    // written to a log file would otherwise fall under the limit as well.
    QString error;
    {
        FileSizeLimit limit(4096);
        if (!limit.ok())
            GTEST_SKIP() << "cannot limit the file size";
        error = errorOf([&] { saveFile(QStringLiteral("Header.rtf"), m_doc); });
    }
    EXPECT_EQ(error,
              QStringLiteral("Failed to Save Stream\n") + QString::fromLocal8Bit(strerror(EFBIG)));
    // The old content is intact and, by the next check, no partly written file remains beside it.
    EXPECT_EQ(readAll(QStringLiteral("Header.rtf")), "{\\rtf1 old}");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Header.rtf")});
}

} // namespace
