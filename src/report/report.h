#pragma once

#include "common/error.h"
#include "report/report_page.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace lotdraw::report {

class ReportUi;

// What the engine writes of the program it works for; none of it is built in.
struct ReportIdentity {
    QString name{};       // the report's name, given after "Report:" in the calculation-error box
    QString rtfAuthor{};  // the author in the information of exported RTF documents
    QString pdfCreator{}; // the creator of exported PDF documents
};

// The report component: holds a template, prepares it into pages, asks its ReportUi to show them
// in the modal preview, and exports them. Its windows are in English and all go through the
// ReportUi; without one, they show nothing and the error box's text goes to the log.
//
// Bracketed names in text and rich-text objects ("[F1]") are the only dynamic part of a
// template. Preparation resolves each occurrence, every time it is printed, in this order:
//   1. the value handler is called with the name and an invalid QVariant; any value it leaves
//      in the QVariant (an empty QString included) is the answer, converted to text;
//   2. otherwise the report's own variables: PAGE (the page number), PAGES (the page count),
//      DATE (dd.MM.yyyy) and TIME (hh:mm), the date and time taken once when preparation starts;
//   3. otherwise the name is unknown and preparation stops with the calculation-error box.
class Report {
public:
    // Called for every bracketed name. May throw lotdraw::Error (or any std::exception): the
    // report then stops preparing and shows the calculation-error box with that text.
    using ValueHandler = std::function<void(const QString &name, QVariant &value)>;

    explicit Report(ReportIdentity identity = {});
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    const ReportIdentity &identity() const { return m_identity; }
    void setValueHandler(ValueHandler handler) { m_handler = std::move(handler); }

    // The windows go through `ui` (nullptr: none).
    void setUi(ReportUi *ui) { m_ui = ui; }
    ReportUi &ui() const;

    // Replaces the template by the one in the file and gives true. A file that does not exist
    // gives false and changes nothing, silently. A file that exists but cannot be read throws
    // lotdraw::Error "Cannot open file <fileName>". A file that is not a template of this
    // version, or that holds object kinds this engine does not have, shows its error box
    // ("Unsupported FRF format", or "Report contains the following non-plugged
    // components:" ...), captioned "Error", and gives false; the report keeps what it held.
    bool loadFromFile(const QString &fileName);
    // The file of the template last loaded; empty while none was.
    const QString &fileName() const { return m_fileName; }

    const std::vector<Page> &templatePages() const { return m_template; }
    void setTemplatePages(std::vector<Page> pages);

    // Builds the pages from the template, dropping those prepared before, with the progress
    // window "Preparing report". Gives true when the pages are ready; false, with no pages
    // kept, when "Cancel" was pressed or a value could not be calculated (after its box). The
    // silent cancellation (lotdraw::Abort) raised by the value handler passes through, with no
    // pages kept.
    bool prepareReport();

    int pageCount() const { return int(m_pages.size()); }
    const std::vector<Page> &preparedPages() const { return m_pages; }
    // Puts prepared pages in place, as a prepared report opened in the preview does.
    void setPreparedPages(std::vector<Page> pages);

    // Asks the ReportUi to show the pages in the modal preview when there is at least one page,
    // and returns when it is closed; with no page returns at once.
    void showPreparedReport();

    // The prepared pages as files. Each writes a temporary file beside the target and renames
    // it into place, so a failure leaves an existing file whole. The exports to RTF and PDF show
    // the progress window; they give false, writing nothing, when "Cancel" was pressed.
    // Failures throw lotdraw::Error ("Cannot create file <name>").
    void savePreparedReport(const QString &fileName) const;
    bool exportRtf(const QString &fileName) const;
    bool exportPdf(const QString &fileName) const;

    // Replaces the prepared pages by those of a prepared-report file. Throws lotdraw::Error
    // "Cannot open file <name>" or "Unsupported FRP format"; the pages are unchanged then.
    void loadPreparedReport(const QString &fileName);

private:
    bool prepare(std::vector<Page> &pages, const std::function<bool(int page)> &step);
    QString resolve(const QString &name, int pageNumber, int pageTotal);

    ReportIdentity m_identity;
    ValueHandler m_handler;
    ReportUi *m_ui = nullptr;
    QString m_fileName;
    std::vector<Page> m_template;
    QByteArray m_lastRead; // the last template file read, and its pages
    std::vector<Page> m_lastPages;
    std::vector<Page> m_pages;
    QString m_date;
    QString m_time;
};

} // namespace lotdraw::report
