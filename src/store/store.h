#pragma once

#include "dbf/dbf_table.h"
#include "store/ui.h"

#include <QString>

class QTextDocument;

namespace lotdraw::store {

// Names of the fields and files the system works with.
inline const QString kFio = QStringLiteral("FIO");
inline const QString kPlace = QStringLiteral("PLACE");
inline const QString kSheetFile = QStringLiteral("sort.dbf");
inline const QString kListFile = QStringLiteral("name.dbf");
inline const QString kHeaderFile = QStringLiteral("Header.rtf");

// Everything the system keeps between commands: the draw sheet AT1, the participant list AT2 and
// the header text (the document of the header editor RichEdit1), with PlaceCount and
// SheetBuilding.
class Store {
public:
    // `header` is the header editor's document; it must outlive the store.
    explicit Store(QTextDocument &header);

    dbf::DbfTable AT1; // the draw sheet, "sort.dbf"
    dbf::DbfTable AT2; // the participant list, "name.dbf"
    QTextDocument &header;

    QString ProgramDir;         // set by OpenTable
    int PlaceCount = 0;         // the sheet's record count at the last OpenStore or print
    bool SheetBuilding = false; // true only while BuildSheet runs
    // Whether the operator has been told that the list holds more participants than its numbers
    // reach.
    bool placeLimitTold = false;

    // The folder the tables are opened from, with its trailing separator: the running
    // executable's, unless a test points it elsewhere.
    QString executableDir() const;
    void setExecutableDirForTesting(const QString &dir) { m_executableDirOverride = dir; }

private:
    QString m_executableDirOverride;
};

// Opens one table exclusively (mode 0) or shared (mode 1) from ProgramDir. Returns 0 when the
// table is open afterwards; 1 after telling the operator why it could not be opened.
int OpenTable(Store &store, dbf::DbfTable &table, const QString &fileName, int mode, Ui &ui);

// Closes the table if it is open. A changed row that is still being edited is written first (an
// untouched new row is dropped); if that write fails, the error is thrown and the table stays
// open with the edit, so that nothing typed is lost.
void CloseTable(dbf::DbfTable &table);

// Opens both tables on their first records, counts the places, clears SheetBuilding, and loads
// the header text from "Header.rtf" in the current directory when that file exists. A table that
// cannot be opened is reported and left closed. Errors of the header file are thrown.
void OpenStore(Store &store, Ui &ui);

// Closes both tables, then saves the header text to "Header.rtf" in the current directory.
// Errors of the header file are thrown after both tables are closed.
void CloseStore(Store &store);

// The store cycle that ends most commands: CloseStore, then OpenStore.
void CycleStore(Store &store, Ui &ui);

} // namespace lotdraw::store
