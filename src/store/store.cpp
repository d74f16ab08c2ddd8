#include "store/store.h"

#include "common/error.h"
#include "common/file.h"
#include "rtf/rtf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <exception>
#include <functional>
#include <utility>

namespace lotdraw::store {

namespace {

// Runs the steps of a routine that must go to its end: each step is tried, and the first error
// is kept to be thrown once all have run.
class Steps {
public:
    void run(const std::function<void()> &step)
    {
        try {
            step();
        } catch (...) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }
    void finish()
    {
        if (m_first)
            std::rethrow_exception(std::exchange(m_first, nullptr));
    }

private:
    std::exception_ptr m_first;
};

int longestParagraph(const QTextDocument &doc)
{
    int longest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        longest = std::max(longest, b.length() - 1);
    return longest;
}

// Puts the whole content of `from` into `to` as a load does: no undo step, unmodified.
void replaceContent(QTextDocument &to, const QTextDocument &from)
{
    const bool undo = to.isUndoRedoEnabled();
    to.setUndoRedoEnabled(false);
    to.clear();
    QTextCursor(&to).insertFragment(QTextDocumentFragment(&from));
    to.setUndoRedoEnabled(undo);
    to.setModified(false);
}

void loadHeader(Store &store, Ui &ui)
{
    if (store.headerUnsaved)
        return; // the last save failed: the editor holds the newer text
    const FileStamp stamp = FileStamp::of(kHeaderFile);
    if (!stamp.exists || stamp == store.headerRefused) {
        if (!stamp.exists)
            store.headerSeen = stamp;
        return; // nothing to load, or a file the operator was told of already
    }
    // What the editor shows is what this file holds: read and laid out once per change, not at
    // every cycle.
    if (stamp == store.headerLoaded && !store.headerEdited)
        return;
    // Sizes are checked before the text reaches the editor, whose layout of a huge text would
    // hold the window.
    QString refusal;
    QTextDocument loaded;
    rtf::ReadAs readAs = rtf::ReadAs::Rtf;
    if (stamp.identity.size > kMaxHeaderFileBytes) {
        refusal = QStringLiteral("Заголовок не загружен: файл %1 больше 1 МБ (%2 байт). Файл "
                                 "останется как есть.")
                      .arg(kHeaderFile)
                      .arg(stamp.identity.size);
    } else {
        try {
            readAs = rtf::loadFile(kHeaderFile, loaded);
        } catch (...) {
            // Told once: later cycles leave it, and a close asks before replacing it.
            store.headerRefused = stamp;
            throw;
        }
        const int longest = longestParagraph(loaded);
        if (longest > kMaxHeaderParagraph) {
            refusal = QStringLiteral("Заголовок не загружен: в файле %1 есть абзац длиннее %2 "
                                     "символов (%3). Файл останется как есть.")
                          .arg(kHeaderFile)
                          .arg(kMaxHeaderParagraph)
                          .arg(longest);
        }
    }
    if (!refusal.isEmpty()) {
        store.headerRefused = stamp;
        ui.showMessage(refusal);
        return;
    }
    replaceContent(store.header, loaded);
    store.headerText = rtf::writeRtf(store.header);
    store.headerSeen = stamp;
    store.headerLoaded = stamp;
    store.headerRefused = FileStamp();
    store.headerEdited = false;
    store.headerPlainText = readAs == rtf::ReadAs::PlainText;
}

// Whether the header text is to be written: when it differs from what this copy last read or
// wrote, or the file is missing; a file that changed on disk since then only after a question.
bool headerToWrite(Store &store, Ui &ui, const QByteArray &text)
{
    if (store.headerDropped)
        return false;
    const FileStamp stamp = FileStamp::of(kHeaderFile);
    // Plain text as this copy read it goes back as RTF; one that changed since is another's.
    const bool asRtf = store.headerPlainText && stamp == store.headerSeen;
    if (stamp.exists && text == store.headerText && !asRtf)
        return false; // the file holds this text already, or another copy's newer one
    if (stamp.exists && stamp != store.headerSeen && stamp != store.headerAgreed) {
        const QString question =
            stamp == store.headerRefused
                ? QStringLiteral("Заголовок из файла %1 не был загружен.\nЗаменить этот файл "
                                 "текстом заголовка из окна?")
                : QStringLiteral("Файл заголовка %1 изменился с тех пор, как программа его "
                                 "прочитала или записала: его могла записать другая программа "
                                 "или другая копия этой.\nЗаменить его текстом заголовка из окна?");
        if (!ui.askQuestion(question.arg(kHeaderFile))) {
            // The file stays. A changed one is what the editor shows next; beside one that was
            // not loaded the editor keeps this text, which is then not asked about at every cycle.
            store.headerUnsaved = false;
            if (stamp == store.headerRefused)
                store.headerText = text;
            return false;
        }
        store.headerAgreed = stamp; // a write that fails is tried again without a second question
    }
    return true;
}

void writeHeader(Store &store, const QByteArray &text)
{
    try {
        rtf::saveFile(kHeaderFile, store.header);
    } catch (...) {
        store.headerUnsaved = true;
        throw;
    }
    store.headerUnsaved = false;
    store.headerText = text;
    store.headerSeen = FileStamp::of(kHeaderFile);
    store.headerRefused = FileStamp();
    store.headerEdited = false;
    store.headerPlainText = false;
    // headerLoaded stays: the next open reads the file back, so that the editor shows what it
    // holds.
}

} // namespace

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s;
    s.identity = files::identityOf(path);
    s.exists = s.identity.valid();
    return s;
}

Store::Store(QTextDocument &headerDocument)
    : header(headerDocument), headerText(rtf::writeRtf(headerDocument))
{
    dbf::participant::bindFields(AT1);
    dbf::participant::bindFields(AT2);
    AT1.setObjectName(QStringLiteral("AT1"));
    AT2.setObjectName(QStringLiteral("AT2"));
    // Every change of the text, typed or made by a command, formatting included.
    m_headerEdits =
        QObject::connect(&header, &QTextDocument::contentsChanged, [this] { headerEdited = true; });
#ifdef LOTDRAW_FOLDER_IS_START_DIR
    // Taken now, before any dialog could move the current directory: the tables stay where the
    // run began.
    m_startDir = QDir::currentPath();
#endif
}

Store::~Store()
{
    QObject::disconnect(m_headerEdits);
}

QString Store::executableDir() const
{
    QString dir = m_executableDirOverride;
    if (dir.isEmpty())
        dir = m_startDir;
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir::toNativeSeparators(QDir(dir).absolutePath() + QLatin1Char('/'));
}

int OpenTable(Store &store, dbf::DbfTable &table, const QString &fileName, int mode, Ui &ui)
{
    store.ProgramDir = store.executableDir();
    table.setTableName(store.ProgramDir + fileName);
    table.indexClose();
    table.setIndexName(QString());
    table.setMasterFields(QString());
    QString modeText;
    if (mode == 1) {
        table.setExclusive(false);
        modeText = QStringLiteral(" в разделенном режиме!");
    } else {
        table.setExclusive(true);
        modeText = QStringLiteral(" монопольно!");
    }
    try {
        table.open();
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Error *>(&e);
        const QString why = error ? error->message() : QString::fromLocal8Bit(e.what());
        ui.showMessage(QStringLiteral("Ошибка открытия таблицы ") + fileName + modeText +
                       QStringLiteral(" (") + why + QStringLiteral(")"));
        return 1;
    }
    table.setSpeedMode(false);
    table.setTurboRead(false);
    return 0;
}

void CloseTable(dbf::DbfTable &table)
{
    if (!table.active())
        return;
    table.setMasterFields(QString());
    table.setSpeedMode(false);
    table.setTurboRead(false);
    table.setIndexName(QString());
    // What the operator typed is kept: a changed row is written, an untouched new one dropped.
    table.checkBrowseMode();
    table.close();
}

void OpenStore(Store &store, Ui &ui)
{
    ++store.openCount;
    Steps steps;
    for (dbf::DbfTable *table : {&store.sheet(), &store.list()}) {
        const QString &name = table == &store.sheet() ? kSheetFile : kListFile;
        int result = -1;
        steps.run([&] { result = OpenTable(store, *table, name, 0, ui); });
        if (result == 0) {
            // A row that a close could not write is tried once more, and stays if it fails again.
            steps.run([&] {
                if (!store.leftoversRemoved.contains(table)) {
                    table->removeLeftovers(); // what rewrites cut short by a crash left beside it
                    store.leftoversRemoved.insert(table);
                }
                table->setSpeedMode(false);
                table->setTurboRead(false);
                table->goTop();
            });
        } else if (result == 1) {
            ui.showMessage(QStringLiteral("Ошибка открытия базы данных..."));
        }
    }
    store.PlaceCount = store.sheet().recordCount();
    store.SheetBuilding = false;
    if (!store.headerLeftoversRemoved) {
        files::removeLeftovers(kHeaderFile); // what a header write cut short by a crash left
        store.headerLeftoversRemoved = true;
    }
    steps.run([&] { loadHeader(store, ui); });
    steps.finish();
}

void CloseStore(Store &store, Ui &ui)
{
    // A question about the header file comes while the grids still show the tables. A text not
    // edited since it was loaded or written is what the store holds of it already.
    const QByteArray text = store.headerEdited ? rtf::writeRtf(store.header) : store.headerText;
    if (text == store.headerText)
        store.headerEdited = false; // edited back to what it was
    const bool write = headerToWrite(store, ui, text);
    Steps steps;
    steps.run([&] { CloseTable(store.sheet()); });
    steps.run([&] { CloseTable(store.list()); });
    if (write)
        steps.run([&] { writeHeader(store, text); });
    steps.finish();
}

void CycleStore(Store &store, Ui &ui)
{
    Steps steps;
    steps.run([&] { CloseStore(store, ui); });
    steps.run([&] { OpenStore(store, ui); });
    steps.finish();
}

void closeStoreForExit(Store &store, Ui &ui)
{
    for (dbf::DbfTable *table : {&store.sheet(), &store.list()}) {
        if (!table->active() || table->state() == dbf::TableState::Browse)
            continue;
        try {
            table->checkBrowseMode();
        } catch (const Error &e) {
            const QString &file = table == &store.sheet() ? kSheetFile : kListFile;
            const QString question =
                QStringLiteral("Строку «%1» нельзя записать в файл %2:\n%3"
                               "\n\nЗакрыть окно без этой строки?")
                    .arg(table->fieldText(dbf::participant::kFio), file, e.message());
            if (!ui.askQuestion(question))
                abortSilently();
            table->cancel();
        }
    }
    try {
        CloseStore(store, ui);
    } catch (const Error &e) {
        // Only the header file is left to fail here.
        const QString question = QStringLiteral("Заголовок не записан в файл %1:\n%2\n\n"
                                                "Закрыть окно без него?")
                                     .arg(kHeaderFile, e.message());
        if (ui.askQuestion(question)) {
            store.headerDropped = true;
            return;
        }
        // The window stays open, and so does the store: the tables again, the header text as the
        // editor holds it. The operator has read why.
        Steps reopen;
        reopen.run([&] { OpenStore(store, ui); });
        abortSilently();
    }
}

} // namespace lotdraw::store
