// Writes the empty tables that ship with the program: make_tables <folder>
// gives <folder>/sort.dbf (the draw sheet) and <folder>/name.dbf (the participant list), both
// of the record's fields with the team. The seed stays out: a table binds it only where a
// competition's list brings it, and the older kind of table keeps working as shipped.
#include "common/error.h"
#include "dbf/create_table.h"
#include "dbf/participant_record.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_tables <folder>\n");
        return 2;
    }
    const QDir folder(args[1]);
    try {
        for (const char *name : {"sort.dbf", "name.dbf"})
            lotdraw::dbf::createTableFile(
                folder.filePath(QLatin1String(name)),
                lotdraw::dbf::participant::fileFields({lotdraw::dbf::participant::kTeam}));
    } catch (const lotdraw::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
