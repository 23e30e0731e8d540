// Power-up, with the bad blocks' way to the scheme, and power-down.

#include "stdnand/StdNand.h"

namespace {

/// The one adapter on which PIN_ADAPTER_AUX must be left alone.
constexpr u32 kAdapterWithoutAuxPin = 531;

// These two spins count rounds, not time.
constexpr u32 kSupplySettleSpin = 10000;
constexpr u32 kPowerUpMilliseconds = 10;
constexpr u32 kPowerOffSpin = 1000;
constexpr int kSafetyIdReads = 256;

} // namespace

void StdNand::PowerUp()
{
    dbgprintf("StdNand::PowerUp\n");
    RequireInitialized();
    SetUpPrePowerUp();
    // Parts with this flag get supply 3 before supply 1. Supply 2 follows in both cases, and the
    // last supply call of a sequence carries true, here as in SwitchOff.
    if (Has(DeviceFlag::Supply3First)) {
        m_host->Supply3Set(m_parms->supply3, false);
        m_host->Supply1Set(m_parms->supply1, false);
    } else {
        m_host->Supply1Set(m_parms->supply1, false);
        m_host->Supply3Set(m_parms->supply3, false);
    }
    m_host->Supply2Set(m_parms->supply2, true);
    SetUpPostPowerUp();
    // After a power cycle no stream position is valid any more, so the next streamed access cannot
    // continue from an old one.
    m_StreamPos = ImagePageInfo::kNoOffset;
}

// The pin is active low: protection on drives it low. Either way the chip is left deselected, so
// callers must enable it before sending commands.
void StdNand::SetWriteProtect(bool on)
{
    m_host->PinLevelSet(PIN_WRITE_PROTECT, on ? PIN_LOW : PIN_HIGH, 0, 0);
    if (m_parms->adapter != kAdapterWithoutAuxPin)
        m_host->PinLevelSet(PIN_ADAPTER_AUX, PIN_LOW, 0, 0);
    ChipEnable(PIN_HIGH);
}

void StdNand::SetUpPrePowerUp()
{
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_DisabledDuts = 0;
    // All first-operation flags are set again. Program clears its own one, so its preparation
    // comes back after each power-up.
    m_FirstOpState = 0xFF;
    m_ChipECCState = kChipEccUnknown;
    m_BlkErrBitsLeft.fill(BadBlockMgr::kNoErrorLimit);
    m_PrimaryBadBlockInfo_p.Fill(0);
    m_SecondaryBadBlockInfo_p.Fill(0);

    SetUpController();
    if (m_host->PinAvailable(m_pinSE))
        m_host->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    // Protection is on before the supplies rise and comes off in SetUpPostPowerUp once they have
    // settled.
    SetWriteProtect(true);
}

void StdNand::SetUpPostPowerUp()
{
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    platform::Spin(kSupplySettleSpin);
    SwitchToDie(0, nullptr);
    SetWriteProtect(false);
    m_host->PowerStateNotify(true);
    kernel::delay(kPowerUpMilliseconds);

    ResetDeviceOrFail();
    if (!m_bNoSafetyIDCheck)
        IDCheckLoop(kSafetyIdReads);
    // The scan has to fill the table before AskForBlocksToMark adds to it, and both must be done
    // before ReportBadBlocks passes the result on.
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p.data()) != 0)
        Fail(Error::BadSetting, "Unknown error calling BadBlockMemUpdate");
    AskForBlocksToMark();
    ReportBadBlocks(true);
    ResetDeviceOrFail();
    PreProgVeriBlocksFlagRestore();
}

void StdNand::AskForBlocksToMark()
{
    m_MarkBadResult =
        m_bb_mgr_p->GetBlocksToMarkBad(m_NewBadCount.data(), m_NewBadList.data(), m_BlankPage_p.data(), &m_MarkBadData);
    if (m_MarkBadResult == BadBlockMgr::MARK_NOTHING)
        return;
    // SwitchOff empties this copy. Finding it filled means that an earlier power-up was not
    // followed by that cleanup.
    if (!m_OrigBadBlockInfo_p.empty())
        Fail(Error::BadSetting, "Memory Leak Detected");
    // Copied before the new blocks go in, so the table as scanned from the devices stays available
    // next to the extended one.
    m_OrigBadBlockInfo_p.assign(m_PrimaryBadBlockInfo_p.begin(), m_PrimaryBadBlockInfo_p.end());
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p.data());
}

void StdNand::ReportBadBlocks(bool handTableBack)
{
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        // Each entry is a mask of DUTs, so a block is reported once with all the sockets on which
        // it is bad.
        const u8 duts = m_PrimaryBadBlockInfo_p[block];
        if (duts != 0 && m_bb_mgr_p->ReportBadBlock(duts, block) != 0)
            Fail(Error::BadSetting, "Unknown error calling ReportBadBlock");
    }
    if (handTableBack)
        m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p.data());
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Fail(Error::BadSetting, "unexpected number or position of bad blocks see eventlog");
}

void StdNand::PowerDown()
{
    dbgprintf("StdNand::PowerDown()\n");
    // Without initialization there are no tables to compare or clear, and the base class does the
    // whole job.
    if (!m_bInitialized)
        return QLAlgorithm::PowerDown();

    // Declared before the device is touched, so the supplies go off on every way out, even when
    // the check below throws.
    const ScopeExit switchOff([this] { SwitchOff(); });
    SwitchToDie(0, nullptr);
    ResetDevice();
    // The scan stands last in the condition because it costs bus time: it is left out when the
    // check is not wanted or the host has an event pending.
    if (m_bCheckBBMarkInData && !m_host->SysEvtChk() && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p.data()) == 0)
        CheckBadBlocksUnchanged();
}

void StdNand::CheckBadBlocksUnchanged()
{
    // The table from power-up contains the blocks to be marked. Where the devices may not carry
    // those marks, the fresh scan gets the same additions, or each such block would count as
    // changed.
    if (m_MarkBadResult == BadBlockMgr::MARK_IN_TABLE_ONLY ||
        (m_MarkBadResult != BadBlockMgr::MARK_NOTHING && m_bReadDone))
        AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p.data());
    m_bReadDone = false;

    const u8 active = ActiveDUTMaskGet();
    u8 changed = 0;
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        const u8 before = m_PrimaryBadBlockInfo_p[block], now = m_SecondaryBadBlockInfo_p[block];
        // Only active sockets count. Before 0x1 and now 0x3, with all active, gives 0x2: the block
        // changed on DUT 1.
        if (const u8 duts = (before ^ now) & active) {
            Post(Format("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", block, before, now));
            changed |= duts;
        }
    }
    // One miscompare covers all changed blocks, so it carries no address; the posted lines name
    // the blocks.
    if (changed != 0)
        MisCompare(OP_READ, changed, 0, 0);
}

void StdNand::SwitchOff()
{
    m_PrimaryBadBlockInfo_p.Fill(0);
    m_SecondaryBadBlockInfo_p.Fill(0);
    m_OrigBadBlockInfo_p.clear();
    m_BlankPage_p.Fill(kErased);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadCount.data(), m_NewBadList.data());

    // The chip is deselected and write-protected before the supplies fall, so that stray levels
    // cannot start a program or an erase.
    ChipEnable(PIN_HIGH);
    m_host->PinLevelSet(PIN_WRITE_PROTECT, PIN_LOW, 0, 0);
    platform::Spin(kPowerOffSpin);
    m_host->PowerStateNotify(false);
    m_host->Supply1Set(0, false);
    m_host->Supply2Set(0, false);
    m_host->Supply3Set(0, true);
    m_nand_api_p->SS_Reset();
}
