// Blank check, and its direct path. It covers the blocks that a program would write.

#include "stdnand/Walks.h"

// The direct path hands a per-block step to a walk, which goes through the blocks and their dies.
// The step opens each page and compares its words with the erased value. A mismatch goes to
// MisCompare, whose answer decides whether the comparing goes on or the block ends as not blank.
// The OTP area is looked at only once the main blocks have passed, and a failure skips the closing
// reset here.
Result StdNand::BlankCheck()
{
    RequireInitialized();
    SwitchToDie(0, nullptr);
    Result result = UsesPageEngine() ? BlankCheck_SM() : BlankCheck_Std();
    if (result == Result::Pass && m_OtpInfo_p)
        result = BlankCheckOTP();
    return result == Result::Pass ? EndWithReset(result, Result::NotBlank) : result;
}

Result StdNand::BlankCheck_Std()
{
    dbgprintf("StdNand::BlankCheck_Std()\n");
    SwitchToDie(0, nullptr);
    ChipEnable(PIN_LOW);
    return EndWithReset(WalkBlankCheck(m_BlockOffset, &StdNand::BlankCheckBlock_Std), Result::ReadFailed);
}

Result StdNand::WalkBlankCheck(u64 offset, BlankStep step)
{
    // There is no image here. The stand-in for it must not look erased, or a scheme might leave the block out for that.
    const HostBuffer scratch = m_bb_mgr_p->BBMDisturbBlankCheck() ? HostBuffer(*m_host, BlockBytes(), 0) : HostBuffer();

    return ForEachSelectedBlock({0, m_bb_mgr_p->NumBlocksProgGet()}, BlockMap::Program, offset, [&](u32 block) {
        u8 duts = kAllDuts;
        // Without a scratch image every socket takes part; with one, FetchPage on the block's
        // first page may narrow them.
        if (scratch) {
            ImagePageInfo window = BlockWindow(scratch, block);
            duts = FetchPage(window, block, 0).duts;
        }
        // No socket needs this block, so it counts as passed and no die is touched.
        if (duts == 0)
            return Result::Pass;
        const OnlySockets served(*this, duts);
        return ForEachDie(block, Translate(block),
                          [&](const u32* dieBlocks) { return (this->*step)(block, dieBlocks); });
    });
}

Result StdNand::BlankCheckBlock_Std(u32 block, const u32* dieBlocks)
{
    // A page that cannot be opened ends the block as not blank, just as a mismatch does.
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        if (OpenPage(block, dieBlocks, page, ReadStyle::Plain) != 0 ||
            CompareErased(DeviceAddrCompute(block, page), m_PageSize) != Result::Pass)
            return Result::NotBlank;
    }
    return Result::Pass;
}

Result StdNand::CompareErased(u32 address, u32 words)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    // Set again for each page, since the status polls that open a page leave the comparator on the
    // ready bit.
    api.CompareMaskSet(m_DefaultMarkMask);
    api.CompareValueSet(kErasedWord);
    for (u32 word = 0; word < words; ++word) {
        const u16 differing = api.DataCompare();
        if (differing != 0 && !MisCompare(OP_BLANK_CHECK, differing, address + word, kErasedWord))
            return Result::NotBlank;
    }
    return Result::Pass;
}
