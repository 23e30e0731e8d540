#include "schemes/bootrom/BBMgrDatalight_v3.h"

BBMgrDatalight_v3::~BBMgrDatalight_v3()
{
    dbgprintf("BBMgrDatalight_v3: dtor\n");
}

std::optional<u32> BBMgrDatalight_v3::BlockMapGenerate(int dut, Entries entries, bool fromTop)
{
    const BadBlockList& bad = BadBlocks(dut);
    const auto inReserve = bad.Between(ReserveStart(), FromTop(0));
    for (auto block = inReserve.rbegin(); block != inReserve.rend(); ++block) {
        entries[FromTop(*block)] = kBadBlock;
        Log("RBA area bad blocks - Skt:%X Index:%X", dut, FromTop(*block));
    }

    const std::optional<u32> pair = TakePair(entries);
    u32 next = fromTop ? 0 : pair.value_or(0) + kCopies;
    for (u32 block : bad.Between(0, ReserveStart() - 1)) {
        while (next < ReserveBlocks() && entries[next] != kFree)
            ++next;
        if (next >= ReserveBlocks())
            Fail(Error::BadSetting, "BlockMapGenerate found too many blocks!\n");
        entries[next] = kReplaces | block;
        m_replacements.Add(dut, block, FromTop(next));
    }
    return pair ? std::optional(FromTop(*pair)) : std::nullopt;
}

std::optional<u32> BBMgrDatalight_v3::TakePair(Entries entries) const
{
    // A reserve of two blocks is the pair, and its entries stay free.
    if (ReserveBlocks() == kCopies)
        return 0;
    // The lowest block of a larger one is never part of it.
    for (u32 upper = 0; upper + kCopies < ReserveBlocks(); ++upper) {
        if (entries[upper] == kFree && entries[upper + 1] == kFree) {
            entries[upper] = entries[upper + 1] = kMapBlock;
            return upper;
        }
    }
    return std::nullopt;
}

BB_SCHEME(BBMgrDatalight_v3, 0x4C, "Datalight FlashFX Pro 3.0");
