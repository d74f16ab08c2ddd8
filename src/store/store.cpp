#include "store/store.h"

#include "common/error.h"
#include "rtf/rtf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

namespace lotdraw::store {

Store::Store(QTextDocument &headerDocument) : header(headerDocument)
{
    for (dbf::DbfTable *table : {&AT1, &AT2}) {
        table->addField({kFio, dbf::FieldKind::String, 35, false});
        table->addField({kPlace, dbf::FieldKind::SmallInt, 0, true});
    }
    AT1.setObjectName(QStringLiteral("AT1"));
    AT2.setObjectName(QStringLiteral("AT2"));
}

QString Store::executableDir() const
{
    const QString dir = m_executableDirOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : m_executableDirOverride;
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
    for (dbf::DbfTable *table : {&store.AT1, &store.AT2}) {
        const QString &name = table == &store.AT1 ? kSheetFile : kListFile;
        if (OpenTable(store, *table, name, 0, ui) == 0) {
            table->removeLeftovers(); // what rewrites cut short by a crash left beside it
            table->setSpeedMode(false);
            table->setTurboRead(false);
            table->goTop();
        } else {
            ui.showMessage(QStringLiteral("Ошибка открытия базы данных..."));
        }
    }
    store.PlaceCount = store.AT1.recordCount();
    store.SheetBuilding = false;
    if (QFileInfo::exists(kHeaderFile))
        rtf::loadFile(kHeaderFile, store.header);
}

void CloseStore(Store &store)
{
    CloseTable(store.AT1);
    CloseTable(store.AT2);
    rtf::saveFile(kHeaderFile, store.header);
}

void CycleStore(Store &store, Ui &ui)
{
    CloseStore(store);
    OpenStore(store, ui);
}

} // namespace lotdraw::store
