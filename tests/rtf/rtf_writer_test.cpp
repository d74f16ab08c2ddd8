#include "rtf/rtf.h"
#include "rtf_document.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

TEST(RtfWriter, Smoke)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Привет\nмир"));
    const QByteArray rtf = lotdraw::rtf::writeRtf(doc);
    QTextDocument back;
    lotdraw::rtf::readRtf(rtf, back);
    EXPECT_EQ(describe(back, true), describe(doc, true)) << rtf.constData();
}

} // namespace
