/*
 * Puts up the report's message boxes, progress window, preview, and file, print and find dialogs
 * with Qt widgets. Each method that opens a window holds an EnglishTexts guard while the window
 * runs, and the guards share one translator through a depth count. Progress spans several calls
 * instead: progressStart creates the window and its guard, progressStep updates it and reports
 * cancelling, and progressEnd drops both. Callers reach the single shared instance through
 * defaultReportUi.
 */
#include "report/report_ui.h"

#include "report/report_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <optional>

namespace lotdraw::report {

namespace {

// Answers every text with its English source. Installed last, it comes before any translation
// the program has installed.
class SourceTexts : public QTranslator {
public:
    // Context, disambiguation and plural count are ignored. Qt asks the most recently installed
    // translator first and stops at the first answer that is not null.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(sourceText);
    }
    // The base class counts a translator without loaded data as empty, and installTranslator does
    // not report success for an empty one.
    bool isEmpty() const override { return false; }
};

// While one lives, Qt's stock texts (buttons, file and print dialogs) are English: the report's
// windows are English beside the Russian main window.
class EnglishTexts {
public:
    EnglishTexts()
    {
        // Guards nest: a message box opened during the preview raises the depth from 1 to 2 and
        // installs nothing, and the translator goes when the outermost guard ends.
        if (s_depth++ == 0)
            QCoreApplication::installTranslator(&translator());
    }
    ~EnglishTexts()
    {
        if (--s_depth == 0)
            QCoreApplication::removeTranslator(&translator());
    }
    // A copy would lower the depth on destruction without having raised it, and so remove the
    // translator too early.
    EnglishTexts(const EnglishTexts &) = delete;
    EnglishTexts &operator=(const EnglishTexts &) = delete;

private:
    static SourceTexts &translator()
    {
        // The application keeps a plain pointer to the translator, so it must outlive the guards.
        static SourceTexts english;
        return english;
    }
    static inline int s_depth = 0;
};

class WidgetReportUi : public ReportUi {
public:
    void errorBox(QWidget *parent, const QString &caption, const QString &text) override
    {
        const EnglishTexts english;
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
        box.exec();
    }

    void infoBox(QWidget *parent, const QString &caption, const QString &text) override
    {
        const EnglishTexts english;
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool questionBox(QWidget *parent, const QString &caption, const QString &text) override
    {
        const EnglishTexts english;
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // Enter answers No unless the user moves to Yes, and closing the box with Escape also
        // counts as No.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    void progressStart(QWidget *parent, const QString &caption, int steps) override
    {
        // A second start without an end keeps the guard already held and replaces just the window.
        if (!m_progressEnglish)
            m_progressEnglish.emplace();
        delete m_progress;
        m_progress = new QProgressDialog(parent);
        m_progress->setWindowTitle(caption);
        m_progress->setCancelButtonText(QStringLiteral("Cancel"));
        // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least
        // 1.
        m_progress->setRange(0, std::max(1, steps));
        // Without this Qt waits to see whether the work is long enough to deserve a window.
        m_progress->setMinimumDuration(0);
        m_progress->setWindowModality(Qt::ApplicationModal);
        // Reaching the maximum must neither close nor reset the window; it stays in place for
        // progressEnd to delete.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumWidth(320);
        m_progress->show();
        QApplication::processEvents();
    }

    bool progressStep(int step, const QString &text) override
    {
        // With no progress window there is nothing to cancel, so the caller is told to go on.
        if (!m_progress)
            return true;
        m_progress->setLabelText(text);
        // Steps count from 1 and the bar shows those finished: on entering step 3 of 10 it stands
        // at 2.
        m_progress->setValue(std::max(0, step - 1));
        // The caller's work blocks the event loop, so a click on Cancel is delivered here, before
        // the flag is read.
        QApplication::processEvents();
        return !m_progress->wasCanceled();
    }

    void progressEnd() override
    {
        // Harmless without a start: deleting null and resetting an empty optional do nothing.
        // Deletion also clears the QPointer, so a late progressStep simply returns true.
        delete m_progress;
        m_progressEnglish.reset();
    }

    void runPreview(ReportPreview &preview) override
    {
        const EnglishTexts english;
        preview.exec();
    }

    QString openFileName(QWidget *parent, const QString &caption,
                         const QStringList &filters) override
    {
        const EnglishTexts english;
        // Qt expects the filters in one string separated by ";;". The result is empty when the
        // user cancels.
        return QFileDialog::getOpenFileName(parent, caption, QString(),
                                            filters.join(QStringLiteral(";;")));
    }

    QString saveFileName(QWidget *parent, const QString &caption, const QStringList &filters,
                         QString *selectedFilter) override
    {
        const EnglishTexts english;
        // The dialog accepts an existing file without asking, so a caller that wants the overwrite
        // question must put it itself.
        return QFileDialog::getSaveFileName(parent, caption, QString(),
                                            filters.join(QStringLiteral(";;")), selectedFilter,
                                            QFileDialog::DontConfirmOverwrite);
    }

    bool printerAvailable() override { return !QPrinterInfo::availablePrinters().isEmpty(); }

    bool printDialog(QWidget *parent, QPrinter &printer, int pageCount) override
    {
        const EnglishTexts english;
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print"));
        // The page range needs a maximum no lower than its minimum, so a count of 0 is offered as
        // 1 to 1.
        dialog.setMinMax(1, std::max(1, pageCount));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        return dialog.exec() == QDialog::Accepted;
    }

    // The request supplies the initial values and is written back just when the user accepts; on
    // cancel it stays as it was.
    bool findDialog(QWidget *parent, FindRequest &request) override
    {
        const EnglishTexts english;
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("Find text"));
        auto *layout = new QVBoxLayout(&dialog);
        auto *form = new QFormLayout;
        auto *text = new QLineEdit(request.text, &dialog);
        form->addRow(QStringLiteral("Text to find:"), text);
        layout->addLayout(form);
        auto *caseBox = new QCheckBox(QStringLiteral("Case sensitive"), &dialog);
        caseBox->setChecked(request.caseSensitive);
        layout->addWidget(caseBox);
        // The two radio buttons share the dialog as parent, which makes them exclusive without a
        // button group.
        auto *first = new QRadioButton(QStringLiteral("From the first page"), &dialog);
        auto *current = new QRadioButton(QStringLiteral("From the current page"), &dialog);
        (request.fromFirstPage ? first : current)->setChecked(true);
        layout->addWidget(first);
        layout->addWidget(current);
        auto *buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Find"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // The previous search text is selected, so typing replaces it.
        text->selectAll();
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.text = text->text();
        request.caseSensitive = caseBox->isChecked();
        request.fromFirstPage = first->isChecked();
        return true;
    }

private:
    // Becomes null by itself if the parent widget destroys the window first, which keeps the later
    // delete from hitting a dead object.
    QPointer<QProgressDialog> m_progress;
    // Held from progressStart to progressEnd, longer than a local guard in either method could
    // live.
    std::optional<EnglishTexts> m_progressEnglish;
};

} // namespace

ReportUi &defaultReportUi()
{
    // One instance serves all callers, so they also share its one progress window.
    static WidgetReportUi ui;
    return ui;
}

} // namespace lotdraw::report
