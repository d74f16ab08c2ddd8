#include "report/report.h"

#include "common/error.h"
#include "common/file.h"
#include "report/page_geometry.h"
#include "report/report_export.h"
#include "report/report_file.h"
#include "report/report_ui.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QTextDocument>
#include <optional>

namespace lotdraw::report {

namespace {

const QString errorCaption = QStringLiteral("Error");

// What went wrong while a value was calculated: carries the text for the box.
struct CalculationFault {
    QString message;
    QString source; // the object's text
    QString object; // the object's name
};

// The progress window for as long as one lives: opened when it is made, closed however the work
// under it ends.
class Progress {
public:
    Progress(ReportUi &ui, const QString &caption, int steps) : m_ui(ui)
    {
        m_ui.progressStart(caption, steps);
    }
    ~Progress() { m_ui.progressEnd(); }
    // A copy would call progressEnd a second time for one progressStart.
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Says which page is being worked on; false once "Cancel" was pressed.
    bool page(int number)
    {
        return m_ui.progressStep(number, QStringLiteral("Processing page: %1").arg(number));
    }

private:
    ReportUi &m_ui;
};

// Without a ReportUi nothing is shown; what the error box would say goes to the log.
class NoWindows : public ReportUi {
public:
    void errorBox(const QString &caption, const QString &text) override
    {
        qWarning().noquote() << caption << text;
    }
    void progressStart(const QString &, int) override {}
    // Never cancels, so work without windows runs to its end.
    bool progressStep(int, const QString &) override { return true; }
    void progressEnd() override {}
    void showPreparedReport(Report &) override {}
};

QByteArray readWhole(const QString &fileName, bool *exists)
{
    const QFileInfo info(fileName);
    *exists = info.exists();
    if (!*exists)
        return {};
    if (info.isFile() && info.size() > maxFileSize)
        return QByteArray(); // read as empty: not a format of ours
    files::Texts texts;
    texts.missing = texts.cannotOpen = texts.cannotRead = QStringLiteral("Cannot open file %1");
    return files::readFile(fileName, texts);
}

// Writes a whole file through a temporary one beside it.
void saveWhole(const QString &fileName, const QByteArrayList &pieces)
{
    files::Texts texts;
    texts.cannotCreate = texts.cannotWrite = QStringLiteral("Cannot create file %1");
    qsizetype next = 0;
    files::writeFile(
        fileName,
        [&]() -> QByteArrayView {
            // An empty view is returned once the pieces run out, so an empty piece handed on would
            // look like the end of the file.
            while (next < pieces.size() && pieces[next].isEmpty())
                ++next;
            return next < pieces.size() ? QByteArrayView(pieces[next++]) : QByteArrayView();
        },
        texts);
}

} // namespace

Report::Report(ReportIdentity identity) : m_identity(std::move(identity)) {}

Report::~Report() = default;

ReportUi &Report::ui() const
{
    static NoWindows none;
    return m_ui ? *m_ui : none;
}

void Report::setTemplatePages(std::vector<Page> pages)
{
    m_template = std::move(pages);
}

void Report::setPreparedPages(std::vector<Page> pages)
{
    m_pages = std::move(pages);
}

bool Report::loadFromFile(const QString &fileName)
{
    bool exists = false;
    const QByteArray data = readWhole(fileName, &exists);
    if (!exists)
        return false;
    // The same bytes as the last file read give the same pages: a sheet printed again is not
    // parsed again.
    if (!m_lastRead.isEmpty() && data == m_lastRead) {
        m_template = m_lastPages;
        m_fileName = fileName;
        return true;
    }
    ReadResult result = readTemplate(data);
    if (!result.ok) {
        if (!result.unknownKinds.isEmpty())
            ui().errorBox(
                errorCaption,
                QStringLiteral("Report contains the following non-plugged components:\n%1\n"
                               "You must include these components into your project.")
                    .arg(result.unknownKinds.join(QLatin1Char('\n'))));
        else
            ui().errorBox(errorCaption, QStringLiteral("Unsupported FRF format"));
        return false;
    }
    m_template = std::move(result.pages);
    m_fileName = fileName;
    m_lastRead = data;
    m_lastPages = m_template;
    return true;
}

QString Report::resolve(const QString &name, int pageNumber, int pageTotal)
{
    QVariant value;
    // The handler is asked first and so can override the built-in names such as PAGE. An invalid
    // QVariant means it has no answer; a valid empty string counts as a value.
    if (m_handler)
        m_handler(name, value);
    if (value.isValid())
        return value.toString();
    if (name == QLatin1String("PAGE"))
        return QString::number(pageNumber);
    if (name == QLatin1String("PAGES"))
        return QString::number(pageTotal);
    if (name == QLatin1String("DATE"))
        return m_date;
    if (name == QLatin1String("TIME"))
        return m_time;
    throw CalculationFault{QStringLiteral("Unknown variable '%1'").arg(name), {}, {}};
}

namespace {

// The text with each bracketed name replaced by its value.
template <typename Resolve> QString substitute(const QString &text, Resolve &&resolve)
{
    const auto names = findNames(text);
    if (names.empty())
        return text;
    QString out;
    int at = 0;
    // Start and length take in the brackets. In "No [PAGE] of" the pair is 3 and 6: "No " is
    // copied, the name is the 4 characters from position 4, and at moves to 9. Values are not
    // searched for names again, so brackets inside a value stay as they are.
    for (const auto &[start, length] : names) {
        out += QStringView(text).mid(at, start - at);
        out += resolve(text.mid(start + 1, length - 2));
        at = start + length;
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace

bool Report::prepare(std::vector<Page> &pages, const std::function<bool(int page)> &step)
{
    const int total = int(m_template.size());
    for (int p = 0; p < total; ++p) {
        if (!step(p + 1))
            return false;
        const Page &original = m_template[std::size_t(p)];
        Page page = original;
        for (std::size_t i = 0; i < page.objects.size(); ++i) {
            ReportObject &object = page.objects[i];
            // The object's text as the template has it, for the error box only.
            auto source = [&] {
                const ReportObject &o = original.objects[i];
                if (const auto *t = std::get_if<TextObject>(&o))
                    return QString(t->text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
                if (const auto *r = std::get_if<RichTextObject>(&object))
                    return r->document ? r->document->toPlainText() : QString();
                return QString();
            };
            try {
                auto value = [&](const QString &name) { return resolve(name, p + 1, total); };
                if (auto *t = std::get_if<TextObject>(&object)) {
                    t->text = substitute(t->text, value);
                } else if (auto *r = std::get_if<RichTextObject>(&object)) {
                    if (!r->document) // built in code rather than read
                        r->document = buildRichDocument(r->rtf, {}, r->rect.size());
                    // Every name of the RTF, those below the box included: a prepared report
                    // holds a value for each.
                    QStringList values;
                    for (const QString &name : richTextNames(r->rtf))
                        values.append(value(name));
                    if (!values.isEmpty()) {
                        r->values = values;
                        r->document = buildRichDocument(r->rtf, r->values, r->rect.size());
                    }
                }
            } catch (const CalculationFault &fault) {
                throw CalculationFault{fault.message, source(), objectName(object)};
            } catch (const Error &error) {
                throw CalculationFault{error.message(), source(), objectName(object)};
            } catch (const Abort &) {
                throw;
            } catch (const std::exception &error) {
                throw CalculationFault{QString::fromLocal8Bit(error.what()), source(),
                                       objectName(object)};
            }
        }
        pages.push_back(std::move(page));
    }
    // A group's size is the report's: the names of every page in one.
    fitGroups(pages);
    return true;
}

bool Report::prepareReport()
{
    // The pages of the last preparation go only once the new ones stand (or none will).
    if (m_template.empty()) {
        m_pages.clear();
        return true;
    }
    // Read once, so that every page shows the same date and time even if midnight passes
    // meanwhile.
    const QDateTime now = QDateTime::currentDateTime();
    m_date = now.toString(QStringLiteral("dd.MM.yyyy"));
    m_time = now.toString(QStringLiteral("hh:mm"));
    std::vector<Page> pages;
    pages.reserve(m_template.size());
    bool done = false;
    std::optional<CalculationFault> fault;
    {
        Progress progress(ui(), QStringLiteral("Preparing report"), int(m_template.size()));
        try {
            done = prepare(pages, [&](int page) { return progress.page(page); });
        } catch (const CalculationFault &caught) {
            fault = caught; // its box comes once the progress window is gone
        } catch (...) {
            // Other exceptions go on to the caller, but the old pages are dropped first, as after
            // a fault.
            m_pages.clear();
            throw;
        }
    }
    if (fault) {
        m_pages.clear();
        QString text = QStringLiteral("An error occured during calculating\n");
        if (!fault->source.isEmpty())
            text += fault->source + QLatin1Char('\n');
        text += QStringLiteral("Report: ") + m_identity.name + QStringLiteral("\nObject: ") +
                fault->object + QLatin1Char('\n') + fault->message;
        ui().errorBox(errorCaption, text);
        return false;
    }
    // Cancelling arrives here with done false: the pages made so far are thrown away and the old
    // ones go too.
    if (done)
        m_pages = std::move(pages);
    else
        m_pages.clear();
    return done;
}

void Report::showPreparedReport()
{
    if (m_pages.empty())
        return;
    ui().showPreparedReport(*this);
}

void Report::savePreparedReport(const QString &fileName) const
{
    saveWhole(fileName, {writePrepared(m_pages)});
}

void Report::loadPreparedReport(const QString &fileName)
{
    bool exists = false;
    const QByteArray data = readWhole(fileName, &exists);
    if (!exists)
        throw Error(QStringLiteral("Cannot open file %1").arg(fileName));
    // m_pages is replaced only after a good read, so the pages already there outlive a failed
    // load.
    ReadResult result = readPrepared(data);
    if (!result.ok)
        throw Error(QStringLiteral("Unsupported FRP format"));
    m_pages = std::move(result.pages);
}

bool Report::exportRtf(const QString &fileName) const
{
    Progress progress(ui(), QStringLiteral("Exporting report"), pageCount());
    const QByteArrayList chunks =
        rtfDocument(m_pages, m_identity.rtfAuthor, [&](int page) { return progress.page(page); });
    if (chunks.isEmpty())
        return false;
    saveWhole(fileName, chunks);
    return true;
}

bool Report::exportPdf(const QString &fileName) const
{
    Progress progress(ui(), QStringLiteral("Exporting report"), pageCount());
    // Into memory first: QPdfWriter reports no write errors, the file boundary does.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The title is the file name without its folder and last suffix: "draw.final.pdf" gives
    // "draw.final".
    const bool done =
        writePdf(buffer, m_pages, QFileInfo(fileName).completeBaseName(), m_identity.pdfCreator,
                 [&](int page) { return progress.page(page); });
    buffer.close();
    // When writePdf returns false nothing is saved, and a file already there keeps its content.
    if (done)
        saveWhole(fileName, {data});
    return done;
}

} // namespace lotdraw::report
