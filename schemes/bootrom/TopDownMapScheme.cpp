#include "schemes/bootrom/TopDownMapScheme.h"

std::optional<u32> TopDownMapScheme::Allocate(int dut, Entries entries)
{
    const BadBlockList& bad = BadBlocks(dut);
    u32 next = 0;
    const auto isBad = [&](u32 entry) { return bad.IsBad(FromTop(entry)); };
    // The walk may leave the reserve, and the table too: the caller judges where it has put its blocks.
    const auto take = [&](u32 value) {
        if (next < entries.size())
            entries[next] = value;
        return FromTop(next++);
    };

    while (isBad(next) || isBad(next + 1))
        take(kBadBlock);
    const u32 upperMapBlock = take(kMapBlock);
    take(kMapBlock);

    // The lowest block of the reserve, when bad, moves the walk on like a user block, but gets no replacement.
    for (u32 block : bad.Between(FileSystemStart(), ReserveStart())) {
        while (isBad(next))
            take(kBadBlock);
        if (block < ReserveStart())
            m_replacements.Add(dut, block, take(ReplacementEntry(block)));
    }
    return upperMapBlock;
}
