#pragma once

#include "common/os_file.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "store/ui.h"

#include <QByteArray>
#include <QMetaObject>
#include <QSet>
#include <QString>

class QTextDocument;

namespace lotdraw::store {

// Names of the files the system works with; the fields of its tables are the participant record's
// (dbf/participant_record.h).
inline const QString kSheetFile = QStringLiteral("sort.dbf");
inline const QString kListFile = QStringLiteral("name.dbf");
inline const QString kHeaderFile = QStringLiteral("Header.rtf");

// A file as found: which file it is (device and inode), its size and the time of its last change
// (a write, a rename over it, a date set back). Two looks at a file that nothing changed in
// between agree; a write or a replacement changes at least one of them.
struct FileStamp {
    bool exists = false;
    os::FileIdentity identity;
    static FileStamp of(const QString &path);
    bool operator==(const FileStamp &) const = default;
};

// The most a header text may be: beyond it the file is not put into the editor (its layout would
// hold the window for minutes) and is left as it is.
constexpr qint64 kMaxHeaderFileBytes = 1024 * 1024;
constexpr int kMaxHeaderParagraph = 10000;

// Everything the system keeps between commands: the draw sheet AT1, the participant list AT2 (both
// tables of the participant record) and
// the header text (the document of the header editor RichEdit1), with PlaceCount and
// SheetBuilding.
class Store {
public:
    // `header` is the header editor's document; it must outlive the store.
    explicit Store(QTextDocument &header);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    dbf::DbfTable AT1; // the draw sheet, "sort.dbf"
    dbf::DbfTable AT2; // the participant list, "name.dbf"
    QTextDocument &header;

    // The same tables by what they hold, as the commands name them.
    dbf::DbfTable &sheet() { return AT1; }
    const dbf::DbfTable &sheet() const { return AT1; }
    dbf::DbfTable &list() { return AT2; }
    const dbf::DbfTable &list() const { return AT2; }

    QString ProgramDir; // set by OpenTable
    // How many times OpenStore has run: a command that ran it left both tables on their first
    // records, and the window takes each back to the record the operator was on.
    int openCount = 0;
    int PlaceCount = 0;         // the sheet's record count at the last OpenStore or print
    bool SheetBuilding = false; // true only while draw::buildSheet runs
    // Whether the operator has been told that the list holds more participants than its numbers
    // reach.
    bool placeLimitTold = false;
    // The tables whose leftover temporary files have been removed in this run: only a crash
    // leaves them, so once, at the first open, is enough (a scan at every cycle was a tenth of
    // a draw's time).
    QSet<const dbf::DbfTable *> leftoversRemoved;
    bool headerLeftoversRemoved = false; // the same beside the header file, at the first open

    // What this copy knows of the header file, kept by OpenStore and CloseStore: the header text
    // (as RTF) it last read or wrote, the file as it was then, a file it would not load, and
    // whether the last save failed, so that the editor holds a text the file does not.
    QByteArray headerText;
    FileStamp headerSeen;
    FileStamp headerRefused;
    FileStamp headerAgreed; // the file as it was when the operator agreed to replace it
    bool headerUnsaved = false;
    bool headerDropped = false; // the window closed without it, as the operator chose
    // The header is parsed and laid out once per change: the file as the editor was last loaded
    // from it, whether the text changed since the store put it there or wrote it (headerText is
    // its RTF while it did not), and whether the file held plain text, which the next close
    // writes back as RTF.
    FileStamp headerLoaded;
    bool headerEdited = false;
    bool headerPlainText = false;

    // The folder the tables are opened from, with its trailing separator: the running
    // executable's, unless a test points it elsewhere. The Debian package's build takes instead
    // the directory it was started in, as it was when the store was made: its executable lies in
    // a folder the user cannot write, and its launcher starts it in the user's own folder.
    QString executableDir() const;
    void setExecutableDirForTesting(const QString &dir) { m_executableDirOverride = dir; }

private:
    QString m_executableDirOverride;
    QMetaObject::Connection m_headerEdits;
    QString m_startDir; // set in the package's build only
};

// Opens one table exclusively (mode 0) or shared (mode 1) from ProgramDir. Returns 0 when the
// table is open afterwards; 1 after telling the operator why it could not be opened.
int OpenTable(Store &store, dbf::DbfTable &table, const QString &fileName, int mode, Ui &ui);

// Closes the table if it is open. A changed row that is still being edited is written first (an
// untouched new row is dropped); if that write fails, the error is thrown and the table stays
// open with the edit, so that nothing typed is lost.
void CloseTable(dbf::DbfTable &table);

// Opens both tables on their first records, counts the places, clears SheetBuilding, and loads
// the header text from "Header.rtf" in the current directory when that file exists: unless it is
// the file the editor was last loaded from, unchanged (the same file, size and change time), and
// the text was not edited since, when the editor keeps what it shows and nothing is read or laid
// out again. A table that
// cannot be opened is reported and left closed. A header file beyond kMaxHeaderFileBytes, or with
// a paragraph beyond kMaxHeaderParagraph characters, is not loaded: the operator is told once, and
// the editor keeps its text. After a failed save the editor keeps its text too. Every step is
// tried; the first error (a row held over from a close that could not write it, the header file)
// is thrown at the end.
void OpenStore(Store &store, Ui &ui);

// Closes both tables, then saves the header text to "Header.rtf" in the current directory. The
// file is written only when the text differs from what this copy last read or wrote, when it is
// missing, or when it held plain text as this copy read it (it is written back as RTF); when the
// file on disk changed since then, the operator is asked before it is replaced.
// A table whose changed row cannot be written stays open with that row. Every step is tried; the
// first error is thrown at the end.
void CloseStore(Store &store, Ui &ui);

// The store cycle that ends most commands: CloseStore, then OpenStore, even when the close
// failed; the first error of either is thrown at the end. Afterwards both tables are open (unless
// they cannot be opened, which is said), PlaceCount holds the sheet's size and SheetBuilding is
// false.
void CycleStore(Store &store, Ui &ui);

// Closes the store for good, as the window closes. A changed row that cannot be written, or a
// header text that cannot be saved, is dropped only when the operator agrees to it, in a question
// that says why; otherwise the close is refused silently (lotdraw::Abort) and the store stays open,
// the editor with its text.
void closeStoreForExit(Store &store, Ui &ui);

} // namespace lotdraw::store
