// What the first program after power-up does ahead of its main pass, and all other writing into bad blocks.

#include "stdnand/Walks.h"

namespace {

/// The scheme whose devices get a mark in every page of their bad blocks: byte 5 of each quarter of the spare area.
constexpr u32 kSchemeWithPageMarks = 88;
constexpr u32 kMarkedMainWords = 2048;
constexpr u32 kPageMarkOffsets[] = {0x805, 0x815, 0x825, 0x835};

constexpr int kZeroFilledPages = 2;
constexpr u32 kMostBlocksToRemark = 1024;

} // namespace

Result StdNand::PrepareFirstProgram()
{
    if (Parameter("Fill bad block with zero") == 1u || m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
        FillBadBlock();
    if (Parameter(BadBlockMgr::m_spec_func_BB_type) == kSchemeWithPageMarks)
        MarkBadBlock();
    return PreProgVeriBlocks();
}

void StdNand::WriteNewBadBlocks()
{
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    ResetDeviceOrFail();
    for (int dut : kDuts) {
        for (u32 block : NewBadBlocks(dut)) {
            if (!(ActiveDUTMaskGet() & DutBit(dut)) || (m_OrigBadBlockInfo_p.at(block) & DutBit(dut)))
                continue;
            dbgprintf("DUT%d-%d, ", dut, block);
            ForEachDie(block, Locate(block), [&](const u32* dieBlocks) {
                for (int page = 0; page < m_MarkBadData && u32(page) < m_PagesPerBlock; ++page)
                    PageProgramDut(dut, block, dieBlocks, page, m_BlankPage_p.data(), m_PageSize, true);
                return Result::Pass;
            });
        }
    }
    dbgprintf("\n");
    ResetDeviceOrFail();
}

void StdNand::ProgramWhereBad(u32 block, const u32* dieBlocks, u32 pages, const HostBuffer& data)
{
    for (int dut : kDuts) {
        for (u32 page = 0; page < pages && IsBlockBad(dut, block); ++page)
            PageProgramDut(dut, block, dieBlocks, page, data.data(), m_PageSize);
    }
}

/// A bad block's program fails as a rule. That status must not be left for the next real page to find.
void StdNand::ForgetBadBlockStatus()
{
    ResetDevice();
    ChipEnable(PIN_LOW);
}

void StdNand::FillBadBlock()
{
    const HostBuffer zeros(*m_host, m_PageBytes, 0);
    ForEachBadBlock([&](u32 block, const u32* dieBlocks) {
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
            const OnlySockets bad(*this, m_PrimaryBadBlockInfo_p[block]);
            if (StartErase(block, dieBlocks) == 0)
                BusyWait(m_parms->erasePolls, OP_ERASE, DeviceAddrCompute(block, 0), false);
        }
        ProgramWhereBad(block, dieBlocks, kZeroFilledPages, zeros);
    });
    ForgetBadBlockStatus();
}

void StdNand::MarkBadBlock()
{
    if (m_MainSize != kMarkedMainWords)
        Fail(Error::Configuration, "MarkBadBlock() can only run with large page device!");
    const HostBuffer marked(*m_host, m_PageBytes, kErased);
    for (u32 offset : kPageMarkOffsets) {
        if (offset < marked.size())
            marked[offset] = 0;
    }
    ForEachBadBlock(
        [&](u32 block, const u32* dieBlocks) { ProgramWhereBad(block, dieBlocks, m_PagesPerBlock, marked); });
    ForgetBadBlockStatus();
}

void StdNand::ZeroMarkPages(u32 block, const u32* dieBlocks, u8 badDuts)
{
    const HostBuffer zeros(*m_host, m_PageBytes, 0);
    if (!Has(DeviceFlag::LargePageRead))
        Command(kCmdRead); // a mark read leaves a small-page device pointing at its spare area
    for (int dut : kDuts) {
        for (int n = 0; n < GetBBMarkPages(block) && (badDuts & DutBit(dut)); ++n)
            PageProgramDut(dut, block, dieBlocks, GetRealBBMarkPage(block, n), zeros.data(), m_PageSize);
    }
}

/// Erases the devices and writes the marks of their bad blocks again.
Result StdNand::SetBadBlockMarks()
{
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p.data()) != 0)
        Fail(Error::BadSetting, "Unknown error calling BadBlockMemUpdate");
    Assert(m_DevBlocks - std::ranges::count(m_PrimaryBadBlockInfo_p, 0) <= kMostBlocksToRemark,
           "num_bad_blocks <= sizeof(badblocks)/sizeof(badblocks[0])");
    ReportBadBlocks(false);

    const Result erased = Erase();
    ForEachBadBlock(
        [&](u32 block, const u32* dieBlocks) { ZeroMarkPages(block, dieBlocks, m_PrimaryBadBlockInfo_p[block]); });
    ResetDeviceOrFail();
    return erased;
}

Result StdNand::PreProgVeriBlocks()
{
    if (m_bb_mgr_p->GetNumBlocksPreProg() <= 0)
        return Result::Pass;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);

    const HostBuffer buffer(*m_host, BlockBytes(), kErased);
    for (int index = 0; index < m_bb_mgr_p->GetNumBlocksPreProg(); ++index) {
        if (const Result result = PreProgVeriBlock(index, buffer); result != Result::Pass)
            return result;
    }
    SwitchToDie(0, nullptr);
    const Result result = EndWithReset(Result::Pass, Result::ProgramFailed);
    ChipEnable(PIN_LOW);
    return result;
}

Result StdNand::PreProgVeriBlock(u32 index, const HostBuffer& buffer)
{
    Placement at;
    u32 block = m_bb_mgr_p->GetPreProgBlock(index, at.physical.data());
    if (block >= m_ImgBlocks) {
        buffer.Fill(kErased);
        block = m_DevBlocks - 1;
    } else if (m_host->BlockSelectGet(BlockMap::Program, block)) {
        TakeBlockFromMainPass(index, block, buffer);
    } else {
        return Result::Pass;
    }
    if (m_host->SysEvtChk())
        return Result::Aborted;

    ImagePageInfo window = BlockWindow(buffer, block);
    BlockNumTranslate(kUnmapped, at.physical.data(), at.dieBlocks.data(), at.dies.data());
    SetChipECC(QueryExpOnChipECCState(block));
    return ForEachDie(block, at, [&](const u32* dieBlocks) {
        // The verify's first read would wipe the status of the last page.
        if (ProgramBlock_Std(window, block, dieBlocks) != Result::Pass || ProgStatusCheck() != Result::Pass)
            return Result::ProgramFailed;
        return VerifyBlock_Std(window, block, dieBlocks) == Result::Pass ? Result::Pass : Result::VerifyFailed;
    });
}

/// Fetches the block's image into the buffer, and deselects it until the next power-up.
void StdNand::TakeBlockFromMainPass(u32 index, u32 block, const HostBuffer& buffer)
{
    if (m_DataWidth % 8 != 0)
        dbgprintf("%s", "STDNAND::PreProgVeriBlocks() (m_DataWidth % 0x08) != 0x00, maybe cause problem\n");
    ImagePageInfo window = BlockWindow(buffer, block);
    FetchImage(BlockExtent(block).first * WordBytes(), window);

    // A scheme may name more blocks by now than it did at initialisation.
    if (index >= m_PreProgFlags_p.size()) {
        HostBuffer grown(*m_host, u64{index} + 1, 0);
        std::ranges::copy(m_PreProgFlags_p, grown.begin());
        m_PreProgFlags_p = std::move(grown);
    }
    m_host->BlockSelectSet(BlockMap::Program, block, false);
    m_PreProgFlags_p[index] = 1;
}

void StdNand::PreProgVeriBlocksFlagRestore()
{
    for (int index = 0; index < m_bb_mgr_p->GetNumBlocksPreProg() && u32(index) < m_PreProgFlags_p.size(); ++index) {
        PerDut<u32> physical = {};
        const u32 block = m_bb_mgr_p->GetPreProgBlock(index, physical.data());
        if (block < m_ImgBlocks && std::exchange(m_PreProgFlags_p[index], 0))
            m_host->BlockSelectSet(BlockMap::Program, block, true);
    }
}
