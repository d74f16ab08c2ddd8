/*
 * Checks saved RTF files by having LibreOffice read them. The fixture builds a document with
 * varied formats and saves it; each test converts that file with soffice and examines the result,
 * one as text extracted from a PDF, the other as HTML markup searched with patterns. External
 * programs go through one helper that reports success as a bool, and a test is skipped when a
 * program it needs is not found.
 */
#include "rtf/rtf.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using testsupport::haveProgram;
using testsupport::readAll;

namespace {

// Runs a program to its end; false when it does not start, fails or takes too long.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess p;
    // Keeps messages on standard error out of the captured output, which is later compared as
    // text.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(30000))
        return false;
    // A first start of LibreOffice with a fresh profile is slow.
    if (!p.waitForFinished(300000)) {
        // Waiting after the kill lets the process really end before the QProcess object is
        // destroyed.
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    // Both tests are needed, as the exit code means nothing after a crash.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Converts `rtf` with LibreOffice into `format`, with a profile of its own so that parallel
// tests do not collide; returns the path of the result, or "" on failure.
QString convert(const QTemporaryDir &dir, const QString &rtf, const QString &format)
{
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    if (!run(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
              QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), dir.path(), rtf}))
        return QString();
    // The file name follows from the input's base name and the part of the format before the
    // colon: "header.rtf" with "html:HTML (StarWriter)" gives "header.html".
    const QString out = dir.filePath(QFileInfo(rtf).completeBaseName() + QLatin1Char('.') +
                                     format.section(QLatin1Char(':'), 0, 0));
    return QFileInfo::exists(out) ? out : QString();
}

// Turns every run of whitespace into one space, so line breaks that depend on page layout or
// markup do not affect comparisons.
QString simplified(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).simplified();
}

class RtfOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check for
        // soffice of their own.
        if (!haveProgram(QStringLiteral("soffice")))
            GTEST_SKIP() << "LibreOffice (soffice) is not installed";
        ASSERT_TRUE(m_dir.isValid());
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
        QTextCharFormat title;
        title.setFontFamilies({QStringLiteral("DejaVu Serif")});
        title.setFontPointSize(16);
        title.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Первенство города"), title);
        QTextBlockFormat indented;
        // At 96 units to the inch, 48 becomes the 0.5in margin that the HTML test looks for.
        indented.setLeftMargin(48); // half an inch
        QTextCharFormat body;
        body.setFontFamilies({QStringLiteral("DejaVu Sans")});
        body.setFontPointSize(11);
        c.insertBlock(indented, body);
        QTextCharFormat red = body;
        red.setFontItalic(true);
        // The red value 200 is c8 in hexadecimal, hence the colour #c80000 expected in the HTML.
        red.setForeground(QColor(200, 0, 0));
        c.insertText(QStringLiteral("курсив красный"), red);
        c.insertText(QStringLiteral(" и "), body);
        QTextCharFormat marked = body;
        marked.setFontUnderline(true);
        marked.setFontStrikeOut(true);
        c.insertText(QStringLiteral("подчёркнутый зачёркнутый"), marked);
        c.insertText(QStringLiteral(", ёЁ № € «»"), body);
        m_rtf = m_dir.filePath(QStringLiteral("header.rtf"));
        lotdraw::rtf::saveFile(m_rtf, doc);
    }

    QTemporaryDir m_dir;
    QString m_rtf;
};

TEST_F(RtfOffice, LibreOfficePrintsTheSameText)
{
    if (!haveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = convert(m_dir, m_rtf, QStringLiteral("pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    QByteArray text;
    // The final "-" makes pdftotext write to standard output, where the helper collects it.
    ASSERT_TRUE(run(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")},
                    &text));
    EXPECT_EQ(simplified(text), QStringLiteral("Первенство города курсив красный и подчёркнутый "
                                               "зачёркнутый, ёЁ № € «»"));
}

TEST_F(RtfOffice, LibreOfficeSeesTheFormats)
{
    const QString html = convert(m_dir, m_rtf, QStringLiteral("html:HTML (StarWriter)"));
    ASSERT_FALSE(html.isEmpty());
    const QString page = simplified(readAll(html));
    // The patterns rely on the page having been simplified: "." does not match a line feed by
    // default, so ".*" could not otherwise reach across source lines. A failure prints the pattern
    // and the whole page.
    auto expectMatch = [&](const QString &pattern) {
        EXPECT_TRUE(page.contains(QRegularExpression(pattern))) << pattern.toStdString() << "\n"
                                                                << page.toStdString();
    };
    expectMatch(
        QStringLiteral(R"(<p align="center"[^>]*>.*DejaVu Serif.*16pt.*<b>Первенство города</b>)"));
    expectMatch(QStringLiteral(R"(margin-left: 0\.5in.*color="#c80000".*<i>курсив красный</i>)"));
    expectMatch(QStringLiteral(R"(<strike>.*<u>подчёркнутый зачёркнутый</u>.*</strike>)"));
}

} // namespace
