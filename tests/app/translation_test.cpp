// Qt's stock texts in Russian once the program has started, except in the report's windows, which
// stay English beside the Russian main window.
#include "app/translation.h"
#include "app/window_ui.h"
#include "preview/widget_report_ui.h"
#include "report/report.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The texts of the buttons and labels of a window.
QStringList textsOf(const QWidget *window)
{
    // findChildren searches the whole tree under the window, so a button nested in a dialog's
    // button box is found too. Button texts keep their "&" mnemonic marks, which is why the tests
    // compare with "&Yes" and not "Yes".
    QStringList texts;
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QLabel *label : window->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// Once the next modal window is up: notes its texts and what Qt translates "Cancel" to while it is
// open, then closes it, as the operator would.
struct NextModal {
    QStringList texts;
    QString cancel;
    // Stays false if no modal window came up; the tests assert it first, since texts and cancel
    // would then just be empty.
    bool seen = false;

    // Call it before the call that opens the window: that call blocks in its own event loop, and
    // the timer ticks inside that loop. The timer's lambda keeps this pointer, so the object has
    // to outlive the wait.
    void watch()
    {
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            QWidget *window = QApplication::activeModalWidget();
            if (!window)
                return;
            // Stopped before the window is closed, so one watch() handles one window and a later
            // one needs its own NextModal.
            timer->stop();
            // The timer has no parent and is in the middle of emitting its own signal, so it is
            // deleted later from the event loop, not here.
            timer->deleteLater();
            seen = true;
            texts = textsOf(window);
            // Asked before the window is closed, because the English of the report's windows ends
            // with them.
            cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
            // reject() ends a dialog's exec() with the cancelled result, which the callers below
            // see as false from confirm() and askFile().
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            else
                window->close();
        });
        timer->start();
    }
};

class Translation : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the translation then stays installed on the
    // application for all of them.
    static void SetUpTestSuite()
    {
        // As the program does at start.
        ASSERT_TRUE(lotdraw::app::installRussianTranslation(*QCoreApplication::instance()))
            << "qtbase_ru.qm is missing: install qt6-translations-l10n";
    }
};

TEST_F(Translation, StockButtonsSpeakRussianAfterStart)
{
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Да"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&Нет"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));
    // The lookup key is the English source text with %1 still in it; the file name is put in only
    // after translating.
    EXPECT_EQ(
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg("save.dbf"),
        QStringLiteral("save.dbf уже существует.\nЗаменить его?"));
}

TEST_F(Translation, TheWindowsDialogsSpeakRussian)
{
    lotdraw::app::WidgetUi ui;
    NextModal confirm;
    confirm.watch();
    EXPECT_FALSE(ui.confirm(QStringLiteral("Delete record?")));
    ASSERT_TRUE(confirm.seen);
    EXPECT_TRUE(confirm.texts.contains(QStringLiteral("Отмена")))
        << confirm.texts.join('|').toStdString();

    NextModal save;
    save.watch();
    lotdraw::store::Ui::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("Сохранить список");
    request.fileName = QStringLiteral("save.dbf");
    request.filters = {QStringLiteral("*.dbf")};
    EXPECT_FALSE(ui.askFile(request));
    ASSERT_TRUE(save.seen);
    EXPECT_TRUE(save.texts.contains(QStringLiteral("Перейти к:")))
        << save.texts.join('|').toStdString();
    EXPECT_TRUE(save.texts.contains(QStringLiteral("Отмена")))
        << save.texts.join('|').toStdString();
}

TEST_F(Translation, TheReportsWindowsStayEnglish)
{
    lotdraw::preview::WidgetReportUi ui;

    NextModal question;
    question.watch();
    // The answer is ignored here: only the texts shown while the box was open matter.
    ui.questionBox(nullptr, QStringLiteral("Save report"),
                   QStringLiteral("rep.rtf already exists."));
    ASSERT_TRUE(question.seen);
    EXPECT_TRUE(question.texts.contains(QStringLiteral("&Yes")))
        << question.texts.join('|').toStdString();
    EXPECT_TRUE(question.texts.contains(QStringLiteral("&No")));

    NextModal save;
    save.watch();
    QString filter = QStringLiteral("Report file (*.frp)");
    ui.saveFileName(nullptr, QStringLiteral("Save report"), {filter}, &filter, QString());
    ASSERT_TRUE(save.seen);
    EXPECT_TRUE(save.texts.contains(QStringLiteral("Look in:")))
        << save.texts.join('|').toStdString();
    EXPECT_TRUE(save.texts.contains(QStringLiteral("Cancel")));

    NextModal print;
    print.watch();
    QPrinter printer;
    ui.printDialog(nullptr, printer, 1);
    ASSERT_TRUE(print.seen);
    EXPECT_TRUE(print.texts.contains(QStringLiteral("Cancel")))
        << print.texts.join('|').toStdString();
    EXPECT_EQ(print.cancel, QStringLiteral("Cancel"));

    // The preview itself, and its progress window.
    lotdraw::report::Report report;
    // The report is given a pointer to ui, which is declared earlier and so is destroyed after the
    // report.
    report.setUi(&ui);
    // One default page is enough to open the preview without building a report.
    report.setPreparedPages(std::vector<lotdraw::report::Page>(1));
    ui.progressStart(QStringLiteral("Preparing report"), 1);
    // progressStart() has returned with the progress window still up, so the text is asked for
    // directly, without a NextModal, and before progressEnd().
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    ui.progressEnd();
    NextModal preview;
    preview.watch();
    report.showPreparedReport();
    ASSERT_TRUE(preview.seen);
    EXPECT_EQ(preview.cancel, QStringLiteral("Cancel"));

    // Once they are closed, Qt's texts are Russian again.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

} // namespace
