/*
 * Builds each dialog on the spot, runs it modally and turns its outcome into a plain return value,
 * so nothing but the progress window outlives a call. A scoped EnglishTexts in front of each
 * dialog switches Qt's own texts, and a shared depth counter lets such scopes nest. The progress
 * window is spread over three calls instead: progressStart() creates it, progressStep() updates it
 * and reports cancelling, and progressEnd() removes it. Its state, window and language scope
 * together, therefore lives in m_progress between those calls.
 */
#include "preview/widget_report_ui.h"

#include "preview/report_preview.h"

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

namespace lotdraw::preview {

namespace {

// Answers every text with its English source. Installed last, it comes before any translation
// the program has installed.
class SourceTexts : public QTranslator {
public:
    // Qt stops at the first translator that returns a non-null string, so answering here keeps
    // later ones from being asked.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(sourceText);
    }
    // A QTranslator with no file loaded calls itself empty, and installTranslator() reports
    // failure for an empty one.
    bool isEmpty() const override { return false; }
};

// While one lives, Qt's stock texts (buttons, file and print dialogs) are English: the report's
// windows are English beside the Russian main window.
class EnglishTexts {
public:
    EnglishTexts()
    {
        // Only the outermost scope installs. With the preview open the depth is 1; an error box
        // over it makes it 2 and then 1 again, so the preview stays English until its own scope
        // ends at 0. The counter has no lock: use it from the GUI thread only.
        if (s_depth++ == 0)
            QCoreApplication::installTranslator(&translator());
    }
    ~EnglishTexts()
    {
        if (--s_depth == 0)
            QCoreApplication::removeTranslator(&translator());
    }
    // A copy would lower the depth once more than it was raised.
    EnglishTexts(const EnglishTexts &) = delete;
    EnglishTexts &operator=(const EnglishTexts &) = delete;

private:
    static SourceTexts &translator()
    {
        static SourceTexts english;
        return english;
    }
    static inline int s_depth = 0;
};

} // namespace

struct WidgetReportUi::Progress {
    // Becomes null by itself if the parent widget deletes the window first, so it is never deleted
    // twice.
    QPointer<QProgressDialog> dialog;
    // Optional because the scope must span several calls; it is empty while no progress runs.
    std::optional<EnglishTexts> english;
};

WidgetReportUi::WidgetReportUi() : m_progress(std::make_unique<Progress>()) {}

WidgetReportUi::~WidgetReportUi()
{
    progressEnd();
}

void WidgetReportUi::errorBox(const QString &caption, const QString &text)
{
    errorBox(parentWidget(), caption, text);
}

void WidgetReportUi::errorBox(QWidget *parent, const QString &caption, const QString &text)
{
    const EnglishTexts english;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void WidgetReportUi::infoBox(QWidget *parent, const QString &caption, const QString &text)
{
    const EnglishTexts english;
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool WidgetReportUi::questionBox(QWidget *parent, const QString &caption, const QString &text)
{
    const EnglishTexts english;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Enter then answers No, and so does Esc; anything but a clicked Yes yields false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void WidgetReportUi::progressStart(const QString &caption, int steps)
{
    // A second start without an end keeps the scope it has and only replaces the window.
    if (!m_progress->english)
        m_progress->english.emplace();
    delete m_progress->dialog;
    auto *dialog = new QProgressDialog(parentWidget());
    m_progress->dialog = dialog;
    dialog->setWindowTitle(caption);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // A range of 0 to 0 would turn the bar into a busy indicator, so zero steps count as one.
    dialog->setRange(0, std::max(1, steps));
    dialog->setMinimumDuration(0);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Without these two, reaching the maximum would reset and hide the window before
    // progressEnd().
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(320);
    dialog->show();
    // The caller's work may not return to the event loop, so the window is painted here.
    QApplication::processEvents();
}

bool WidgetReportUi::progressStep(int step, const QString &text)
{
    QProgressDialog *dialog = m_progress->dialog;
    // No window, no cancelling: the work goes on.
    if (!dialog)
        return true;
    dialog->setLabelText(text);
    // The bar shows the steps finished before this one: step 3 of 5 sets 2, which is 40%.
    dialog->setValue(std::max(0, step - 1));
    // Lets a click on Cancel arrive before it is asked about below.
    QApplication::processEvents();
    return !dialog->wasCanceled();
}

void WidgetReportUi::progressEnd()
{
    // Harmless when nothing is open, as deleting null does nothing; the destructor relies on that.
    // The window goes before the language scope, so it never lives on under the other
    // translations.
    delete m_progress->dialog;
    m_progress->english.reset();
}

void WidgetReportUi::runPreview(ReportPreview &preview)
{
    const EnglishTexts english;
    preview.exec();
}

QString WidgetReportUi::openFileName(QWidget *parent, const QString &caption,
                                     const QStringList &filters)
{
    const EnglishTexts english;
    // Qt expects one string with ";;" between the filters. Cancelling gives a null string.
    return QFileDialog::getOpenFileName(parent, caption, QString(),
                                        filters.join(QStringLiteral(";;")));
}

QString WidgetReportUi::saveFileName(QWidget *parent, const QString &caption,
                                     const QStringList &filters, QString *selectedFilter,
                                     const QString &name)
{
    const EnglishTexts english;
    // An existing file's name comes back without a question, so the caller gets it unconfirmed.
    // `selectedFilter` preselects a filter on the way in and holds the chosen one on return.
    return QFileDialog::getSaveFileName(parent, caption, name, filters.join(QStringLiteral(";;")),
                                        selectedFilter, QFileDialog::DontConfirmOverwrite);
}

bool WidgetReportUi::printerAvailable()
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

bool WidgetReportUi::printDialog(QWidget *parent, QPrinter &printer, int pageCount)
{
    const EnglishTexts english;
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print"));
    // Keeps the range valid for a page count of 0, which gives 1 to 1.
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool WidgetReportUi::findDialog(QWidget *parent, FindRequest &request)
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
    // Sharing the dialog as parent makes the two radio buttons exclude each other.
    auto *first = new QRadioButton(QStringLiteral("From the first page"), &dialog);
    auto *current = new QRadioButton(QStringLiteral("From the current page"), &dialog);
    (request.fromFirstPage ? first : current)->setChecked(true);
    layout->addWidget(first);
    layout->addWidget(current);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Find"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    text->selectAll();
    // `request` is written only after acceptance, so cancelling leaves the previous search intact.
    // An empty text is accepted like any other.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.text = text->text();
    request.caseSensitive = caseBox->isChecked();
    request.fromFirstPage = first->isChecked();
    return true;
}

} // namespace lotdraw::preview
