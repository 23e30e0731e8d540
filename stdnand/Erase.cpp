#include "stdnand/Walks.h"

Result StdNand::Erase()
{
    RequireInitialized();
    SwitchToDie(0, nullptr);
    const bool throughScheme = Has(DeviceFlag::EraseThroughScheme) || m_bb_mgr_p->NeedBBMStyleErase();
    return throughScheme ? EraseUsingBBM() : EraseFullDevice();
}

Result StdNand::EraseFullDevice()
{
    dbgprintf("StdNand::EraseFullDevice()\n");
    const u32 selectable = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(PIN_HIGH);

    Result result = Result::Pass;
    for (u32 die = 0; die < m_parms->Dies() && result == Result::Pass; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = m_DieInfo_p[die];
        for (u32 block = info.firstBlock; block <= info.lastBlock && result == Result::Pass; ++block) {
            if (block >= selectable || m_host->BlockSelectGet(BlockMap::Erase, static_cast<u32>(block + m_BlockOffset)))
                result = m_host->SysEvtChk() ? Result::Aborted : EraseWhereGood(block);
        }
    }
    if (Has(DeviceFlag::OneResetAfterErase))
        result = EndWithReset(result, Result::EraseFailed);
    SwitchToDie(0, nullptr);
    return result;
}

/// Erasing a bad block would wipe its mark, so only the scheme "None" does that.
Result StdNand::EraseWhereGood(u32 block)
{
    PerDut<bool> switchedOff;
    DisableDuts(m_BBHandlingType != 0 ? m_PrimaryBadBlockInfo_p[block] : 0, switchedOff.data());
    const ScopeExit switchOn([&] { EnableDutsExcept(kNoDut, switchedOff.data()); });

    const Placement at = Locate(block);
    const Result result = EraseBlock(block, at.dieBlocks.data(), at.physical.data());
    // The host's "stop" does not count the sockets that sat this block out.
    return result == Result::Pass || std::ranges::count(switchedOff, true) ? Result::Pass : Result::EraseFailed;
}

Result StdNand::EraseUsingBBM()
{
    dbgprintf("StdNand::EraseUsingBBM()\n");
    ChipEnable(PIN_LOW);
    const Result result =
        ForEachSelectedBlock({0, m_bb_mgr_p->NumBlocksProgGet()}, BlockMap::Erase, m_BlockOffset, [&](u32 block) {
            const Placement at = Translate(block);
            return ForEachDie(block, at,
                              [&](const u32* dieBlocks) { return EraseBlock(block, dieBlocks, at.physical.data()); });
        });
    return Has(DeviceFlag::OneResetAfterErase) ? EndWithReset(result, Result::EraseFailed) : result;
}

int StdNand::StartErase(u32 block, const u32* dieBlocks)
{
    if (BlkAddSet(kCmdErase, false, block, dieBlocks, 0, m_read_timeout, true) != 0)
        return 1;
    Command(kCmdEraseConfirm);
    platform::Spin(kShortSpin);
    return 0;
}

Result StdNand::EraseBlock(u32 block, const u32* dieBlocks, const u32*)
{
    PulseChipEnable();
    if (StartErase(block, dieBlocks) != 0)
        return Result::EraseFailed;

    ExpectGoodStatus();
    if (const u16 failed = PollStatus(m_parms->erasePolls, kEraseSpin, false)) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
                  "DUT4=#%d\n",
                  block, dieBlocks[0], dieBlocks[1], dieBlocks[2], dieBlocks[3]);
        if (!MisCompare(OP_ERASE, failed, DeviceAddrCompute(block, 0), GoodStatus()))
            return Result::EraseFailed;
    }
    return Has(DeviceFlag::OneResetAfterErase) || ResetDie() == 0 ? Result::Pass : Result::EraseFailed;
}
