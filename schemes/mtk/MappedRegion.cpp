#include "schemes/mtk/MappedRegion.h"

namespace mtk {
namespace {

constexpr u32 kMostGroups = 256;
// A mapping table is a 16-bit slot for each data block, and ends with the next free slot of each group.
constexpr u32 kSlotBytes = 2;
constexpr u32 kTrailerBytes = 16;

u32 BlockOf(u32 entry)
{
    return entry / kMostGroups;
}

u32 GroupOf(u32 entry)
{
    return entry % kMostGroups;
}

bool Serves(u32 entry, u32 group, const BadBlockList& unusable)
{
    return GroupOf(entry) == group && !unusable.IsBad(BlockOf(entry));
}

} // namespace

MappedRegion::MappedRegion(u32 start, ConstBytes header) : start(start)
{
    PageReader fields(header);
    leadBlocks = fields.Le32();
    groups = fields.Le32();
    entryCount = fields.Le32();
    dataBlocks = fields.Le32();
    firstReserved = fields.Skip(4).Le32();
    tableBytes = fields.Skip(4).Le32();
}

MappedRegion::Shortage MappedRegion::Place(int dut, const BadBlockList& unusable, const SocketMaps& maps, Rules rules)
{
    Cursors cursors(kMostGroups, firstReserved);
    DropPatches(dut);
    if (!PlaceData(dut, unusable, maps, cursors, rules.tableRoom)) {
        DropPatches(dut);
        return Shortage::Replacement;
    }
    const u64 lowestEntry = u64{cursors[0]} + (rules.tableMayTakeCursor ? 0 : 1);
    return PlaceTable(dut, unusable, maps, lowestEntry) ? Shortage::None : Shortage::TableBlock;
}

bool MappedRegion::PlaceData(int dut, const BadBlockList& unusable, const SocketMaps& maps, Cursors& cursors,
                             u64 tableRoom)
{
    for (u32 dataBlock = 0; dataBlock < dataBlocks; ++dataBlock) {
        u32 entry = dataBlock;
        if (unusable.IsBad(BlockOf(entries[entry]))) {
            const u32 group = GroupOf(entries[entry]);
            entry = cursors[group];
            while (entry < entryCount && !Serves(entries[entry], group, unusable))
                ++entry;
            if (entry >= entryCount || !NoteReplacement(dut, dataBlock, entry, tableRoom))
                return false;
            cursors[group] = entry + 1;
        }
        maps.Set(dut, static_cast<u32>(DataStart() + dataBlock), BlockOf(entries[entry]));
    }
    return true;
}

// The table takes the topmost blocks of group 0.
bool MappedRegion::PlaceTable(int dut, const BadBlockList& unusable, const SocketMaps& maps, u64 lowestEntry) const
{
    u32 placed = 0;
    for (u32 above = entryCount; above > lowestEntry && placed < tableBlocks; --above) {
        if (Serves(entries[above - 1], 0, unusable))
            maps.Set(dut, static_cast<u32>(TableStart() + placed++), BlockOf(entries[above - 1]));
    }
    return placed == tableBlocks;
}

std::optional<u32> MappedRegion::FirstTableBlock() const
{
    for (u32 above = entryCount; above > 0; --above) {
        if (GroupOf(entries[above - 1]) == 0)
            return BlockOf(entries[above - 1]);
    }
    return std::nullopt;
}

bool MappedRegion::NoteReplacement(int dut, u32 dataBlock, u32 entry, u64 tableRoom)
{
    const u32 group = GroupOf(entries[entry]);
    const s64 own = s64{dataBlock} * kSlotBytes;
    const s64 nextFree = s64{tableBytes} - kTrailerBytes + group * kSlotBytes;
    if (group >= groups || nextFree < 0 || static_cast<u64>(std::max(own, nextFree)) + kSlotBytes > tableRoom)
        return false;
    const u32 slot = entry / groups;
    m_patches[dut].push_back({static_cast<u64>(own), static_cast<u16>(slot)});
    m_patches[dut].push_back({static_cast<u64>(nextFree), static_cast<u16>(slot + 1)});
    return true;
}

void MappedRegion::PatchTablePage(Bytes main, u64 page, int dut) const
{
    // Byte by byte: the trailer of a table of odd size has slots that lie in two pages.
    for (const Patch& patch : m_patches[dut]) {
        for (u32 byte = 0; byte < kSlotBytes; ++byte) {
            if ((patch.offset + byte) / main.size() == page)
                main[(patch.offset + byte) % main.size()] = static_cast<u8>(patch.value >> 8 * byte);
        }
    }
}

} // namespace mtk
