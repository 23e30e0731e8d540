// Program, verify and blank check through the FPGA's page engine. Pages with each socket's own data take direct cycles.

#include "stdnand/PageEngine.h"
#include "stdnand/Walks.h"

Result StdNand::BeginEnginePass(Result failure)
{
    if (ResetDevice() != 0)
        return failure;
    if (m_host->SysEvtChk())
        return Result::Aborted;
    ChipEnable(PIN_LOW);
    m_nand_api_p->DataCompare(); // turns the data pins round; the value means nothing
    m_nand_api_p->SM_Clear();
    return Result::Pass;
}

Result StdNand::Program_SM(ImagePageInfo& image)
{
    const BlockRange range = Clip(image, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", range.first, range.end - 1);
    if (range.end <= range.first)
        return Result::Pass;

    Result result = BeginEnginePass(Result::ProgramFailed);
    m_nand_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    if (result == Result::Pass)
        result = WalkImage(image, range, 0, &StdNand::ProgramBlock_SM, Result::ProgramFailed);
    if (result == Result::Pass)
        result = ProgStatusCheck();
    return EndWithReset(result, Result::ProgramFailed);
}

Result StdNand::ProgramBlock_SM(ImagePageInfo& image, u32 block, const u32* dieBlocks)
{
    if (m_bVerifyAfterProg)
        AllowErrorsInBlock(block);
    PageEngine engine(*this, block, dieBlocks, NANDHardwareAPI::kInputPageBuffer);

    const auto load = [&](u32 page, const PageData& data) {
        if (data.mode == DATA_MODE_GANG)
            engine.Load(page, data.data[0], data.words);
    };
    const auto send = [&](u32 page, const PageData& data) {
        if (data.mode == DATA_MODE_GANG) {
            engine.StartWrite(data.words);
            return Result::Pass;
        }
        return engine.Directly([&] {
            const Result programmed = ProgramSocketPage(block, dieBlocks, page, data);
            // No separate verify will follow, and the engine's own has not seen this page.
            const bool verify = programmed == Result::Pass && m_bVerifyAfterProg;
            return verify ? VerifyPage(block, dieBlocks, page, data, ReadStyle::Data) : programmed;
        });
    };
    if (ProgramPages(image, block, dieBlocks, load, send) != Result::Pass)
        return Result::ProgramFailed;
    return GetProgResult(block, dieBlocks, m_PagesPerBlock);
}

Result StdNand::ProgramSocketPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data)
{
    const OnlySockets served(*this, data.duts);
    if (SendPage(block, dieBlocks, page, data) != Result::Pass ||
        BusyWait(m_parms->programPolls, OP_PROGRAM, DeviceAddrCompute(block, page), true) != 0)
        return Result::ProgramFailed;
    // A failed status is reported at the page behind, as it is for the engine's pages.
    return GetProgResult(block, dieBlocks, page + 1);
}

Result StdNand::Verify_SM(ImagePageInfo& image)
{
    const BlockRange range = Clip(image, BlocksToCompare());
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", range.first, range.end - 1);
    if (PagesToVerify() < m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", PagesToVerify());
    if (range.end <= range.first)
        return Result::Pass;
    if (m_bVerifyAfterProg && *m_host->CurrentOpGet() == FlashProgAPI::kVerifyAfterProgram) {
        dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return Result::Pass;
    }

    Result result = BeginEnginePass(Result::ProgramFailed);
    if (result == Result::Pass)
        result = WalkImage(image, range, 0, &StdNand::VerifyBlock_SM, Result::VerifyFailed);
    return EndWithReset(result, Result::VerifyFailed);
}

Result StdNand::VerifyBlock_SM(ImagePageInfo& image, u32 block, const u32* dieBlocks)
{
    AllowErrorsInBlock(block);
    PageEngine engine(*this, block, dieBlocks, NANDHardwareAPI::kInputPageBuffer);
    // The compare that is collected is that of the last page with data, which need not be the page before.
    const auto goOnAt = [&](u32 page) {
        const u16 failed = engine.CollectAndJudge();
        if (failed == 0)
            return true;
        dbgprintf("Verify fail, blk %d, page %d\n", block, page);
        return MisCompare(OP_VERIFY, failed, DeviceAddrCompute(block, engine.StartedPage()),
                          m_nand_api_p->CompareValueGet());
    };

    for (u32 page = 0; page < PagesToVerify(); ++page) {
        const PageData data = FetchPage(image, block, page);
        if (data.duts == 0)
            continue;
        const bool gang = data.mode == DATA_MODE_GANG;
        if (gang)
            engine.Load(page, data.data[0], data.words);
        if (!goOnAt(page))
            return Result::VerifyFailed;

        if (gang) {
            engine.StartCompare(page, data.data[0], WordsToCompare(block, data.words));
            continue;
        }
        const Result result =
            engine.Directly([&] { return VerifyPage(block, dieBlocks, page, data, ReadStyle::Data); });
        if (result != Result::Pass)
            return result;
    }
    return goOnAt(PagesToVerify()) ? Result::Pass : Result::VerifyFailed;
}

Result StdNand::BlankCheck_SM()
{
    dbgprintf("StdNand::BlankCheck_SM()\n");
    if (PagesToVerify() < m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", PagesToVerify());
    if (const Result begun = BeginEnginePass(Result::NotBlank); begun != Result::Pass)
        return begun;

    {
        const HostBuffer erased(*m_host, m_PageBytes, kErased);
        const PerDut<u32> anyBlock = {};
        PageEngine(*this, 0, anyBlock.data(), NANDHardwareAPI::kInputPageBuffer).Load(0, erased.data(), m_PageSize);
    }
    return EndWithReset(WalkBlankCheck(0, &StdNand::BlankCheckBlock_SM), Result::NotBlank);
}

Result StdNand::BlankCheckBlock_SM(u32 block, const u32* dieBlocks)
{
    PageEngine engine(*this, block, dieBlocks, NANDHardwareAPI::kInputPageBuffer);
    for (u32 page = 0; page < PagesToVerify(); ++page) {
        const u8 failed = engine.CompareWithFirstBuffer(page, m_PageSize);
        if (failed == 0)
            continue;
        dbgprintf("BlankCheck fail, blk %d, page %d\n", block, page);
        if (!MisCompare(OP_BLANK_CHECK, failed, DeviceAddrCompute(block, page), kErasedWord))
            return Result::NotBlank;
    }
    return Result::Pass;
}
