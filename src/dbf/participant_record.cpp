/*
 * Keeps FIO, PLACE and TEAM in one list from which new files take their descriptors and tables
 * their bindings, so the two cannot drift apart.
 */
#include "dbf/participant_record.h"

namespace lotdraw::dbf::participant {

const std::vector<RecordField> &recordFields()
{
    // TEAM stands last, so FIO and PLACE keep the same order and position with or without it.
    static const std::vector<RecordField> fields = {
        {{kFio, 'C', kFioWidth, 0, 0}, {kFio, FieldKind::String, kFioWidth, false}},
        {{kPlace, 'N', kPlaceWidth, 0, 0}, {kPlace, FieldKind::SmallInt, 0, true}},
        {{kTeam, 'C', kTeamWidth, 0, 0}, {kTeam, FieldKind::String, kTeamWidth, false, true}},
    };
    return fields;
}

std::vector<FieldDescriptor> fileFields(Team team)
{
    std::vector<FieldDescriptor> out;
    for (const RecordField &f : recordFields()) {
        if (!f.binding.optional || team == Team::With)
            out.push_back(f.descriptor);
    }
    return out;
}

void bindFields(DbfTable &table)
{
    for (const RecordField &f : recordFields())
        table.addField(f.binding);
}

} // namespace lotdraw::dbf::participant
