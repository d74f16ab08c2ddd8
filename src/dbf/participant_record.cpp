/*
 * Ties the participant record's field list to actual tables. The functions walk recordFields(), so
 * field order, optional fields and number rules come from that one list. BoundRecord turns names
 * into table indexes once, when constructed, and its reads and writes go through those slots, so
 * bindFields and the open must come first.
 */
#include "dbf/participant_record.h"

#include <algorithm>
#include <utility>

namespace lotdraw::dbf::participant {

// The pointer leads into a static vector, so it stays valid and is not the caller's to free.
const RecordField *recordField(const QString &name)
{
    for (const RecordField &f : recordFields()) {
        if (f.binding.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

std::vector<FieldDescriptor> fileFields(const OptionalFields &optional)
{
    std::vector<FieldDescriptor> out;
    for (const RecordField &f : recordFields()) {
        const bool asked = std::any_of(optional.begin(), optional.end(), [&](const QString &n) {
            return n.compare(f.binding.name, Qt::CaseInsensitive) == 0;
        });
        // Asking for "team" gives FIO, PLACE and TEAM; a name the record lacks adds nothing.
        if (!f.binding.optional || asked)
            out.push_back(f.descriptor);
    }
    return out;
}

void bindFields(DbfTable &table)
{
    for (const RecordField &f : recordFields())
        table.addField(f.binding);
}

BoundRecord::BoundRecord(const DbfTable &table) : m_table(table)
{
    const auto &fields = recordFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const int at = table.fieldIndex(fields[i].binding.name);
        // An absent field gets no slot, so reads leave its default and writes skip it.
        if (at >= 0)
            m_slots.push_back({i, at});
    }
}

bool BoundRecord::holds(const QString &name) const
{
    const auto &fields = recordFields();
    return std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot &slot) {
        return fields[slot.field].binding.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

template <typename TextOf> ParticipantRow BoundRecord::readWith(TextOf &&textOf) const
{
    ParticipantRow row;
    const auto &fields = recordFields();
    for (const Slot &slot : m_slots) {
        const RecordField &f = fields[slot.field];
        QString text = textOf(slot.at);
        if (f.text) {
            row.*(f.text) = std::move(text);
        } else if (!text.isEmpty()) {
            // toInt gives 0 for text that is not a number: SEED then stays empty, while PLACE
            // becomes 0.
            const int n = text.toInt();
            if (n > 0 || !f.zeroIsNone)
                row.*(f.number) = n;
        }
    }
    return row;
}

ParticipantRow BoundRecord::read(int row) const
{
    return readWith([&](int at) { return m_table.rowText(row, at); });
}

ParticipantRow BoundRecord::current() const
{
    return readWith([&](int at) { return m_table.fieldText(at); });
}

// The slots' indexes belong to m_table, so `table` must bind its fields alike. The caller begins
// the edit and posts it.
void BoundRecord::write(DbfTable &table, const ParticipantRow &row, bool withPlace) const
{
    const auto &fields = recordFields();
    for (const Slot &slot : m_slots) {
        const RecordField &f = fields[slot.field];
        if (!f.carried && !withPlace)
            continue;
        if (f.text) {
            table.setFieldText(slot.at, row.*(f.text));
        } else {
            const std::optional<int> n = row.*(f.number);
            // Empty text stores a missing number, which readWith turns back into none.
            table.setFieldText(slot.at, n ? QString::number(*n) : QString());
        }
    }
}

} // namespace lotdraw::dbf::participant
