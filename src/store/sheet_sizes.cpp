#include "store/sheet_sizes.h"

#include <iterator>
#include <string_view>

namespace lotdraw::store {

namespace {

#include "store/sheet_size_table.inc"

constexpr int rowOf(int places)
{
    for (int row = 0; row < int(std::size(kSizes)); ++row) {
        if (kSizes[row].places == places)
            return row;
    }
    return -1;
}

// A size given twice would leave one of its rows unreachable, and a button given twice would
// make two buttons of one name.
constexpr bool eachOnce()
{
    for (const SheetSize &a : kSizes) {
        for (const SheetSize &b : kSizes) {
            if (&a != &b && (a.places == b.places || std::string_view(a.button) == b.button))
                return false;
        }
    }
    return true;
}

static_assert(eachOnce(), "sheet_sizes.json gives a size or a button twice");
static_assert(rowOf(kOtherCounts) >= 0,
              "sheet_sizes.json: other_counts names no sheet of its rows");

} // namespace

std::span<const SheetSize> sheetSizes()
{
    return kSizes;
}

const SheetSize *sheetSizeOf(int places)
{
    const int row = rowOf(places);
    return row < 0 ? nullptr : &kSizes[row];
}

const SheetSize &sheetSizeForOtherCounts()
{
    return kSizes[rowOf(kOtherCounts)];
}

} // namespace lotdraw::store
