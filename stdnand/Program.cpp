// Program, and its direct path, in which the processor drives every cycle.

#include "stdnand/Walks.h"

// The preparation for the first program, the main array, the OTP area and the closing reset follow
// in this order, each only if what came before it passed.
Result StdNand::Program(ImagePageInfo& image)
{
    RequireInitialized();
    SwitchToDie(0, nullptr);
    const bool first = m_FirstOpState & kFirstProgram;
    // The marks of the new bad blocks are written ahead of any data, and only on the first program
    // after power-up.
    if (first && m_MarkBadResult == BadBlockMgr::MARK_AT_PROGRAM)
        WriteNewBadBlocks();
    if (ResetDevice() != 0)
        return Result::ProgramFailed;
    ChipEnable(PIN_LOW);
    if (const Result prepared = first ? PrepareFirstProgram() : Result::Pass; prepared != Result::Pass)
        return prepared;

    // Without the page engine the processor drives the cycles. With it, a streamed image takes the
    // stream path and one in memory goes through the engine's buffers.
    Result result = !UsesPageEngine()   ? Program_Std(image)
                    : IsStreamed(image) ? PV_SS(image, OP_PROGRAM)
                                        : Program_SM(image);
    if (result == Result::Pass && m_OtpInfo_p)
        result = ProgramOTP(image);
    if (result == Result::Pass)
        result = EndWithReset(result, Result::ProgramFailed);
    // Cleared even when programming failed. The early returns above leave it set, so a failed
    // reset or preparation is repeated in full on the next call.
    m_FirstOpState &= ~kFirstProgram;
    return result;
}

Result StdNand::Program_Std(ImagePageInfo& image)
{
    dbgprintf("StdNand::Program() blk %d to %d\n", image.first_block, image.first_block + image.block_count - 1);
    const BlockRange range = Clip(image, m_bb_mgr_p->NumBlocksProgGet());
    Result result = ResetDevice() != 0 ? Result::ProgramFailed : Result::Pass;
    ChipEnable(PIN_LOW);
    // Makes CheckImageBadBlkmark examine the pages of this walk. After a pass the flag goes back
    // up, and later walks do not check the marks again.
    m_bSkipImageMarkCheck = false;

    if (result == Result::Pass)
        result = WalkImage(image, range, m_BlockOffset, &StdNand::ProgramBlock_Std, Result::ProgramFailed);
    if (result == Result::Pass)
        result = ProgStatusCheck();
    // Called after a failure as well, with the result so far handed in, so the device is reset in
    // either case.
    result = EndWithReset(result, Result::ProgramFailed);
    m_bSkipImageMarkCheck = result == Result::Pass;
    return result;
}

Result StdNand::ProgramBlock_Std(ImagePageInfo& image, u32 block, const u32* dieBlocks)
{
    const auto send = [&](u32 page, const PageData& data) {
        // Holds until the page is done, so the status poll below also runs under the restriction
        // to the sockets that have data.
        const OnlySockets served(*this, data.duts);
        const Result result = SendPage(block, dieBlocks, page, data);
        // Without this flag the page remains open, and its status is still to be collected through
        // GetProgResult.
        if (result != Result::Pass || !Has(DeviceFlag::StatusAfterEveryPage))
            return result;
        return GetProgResult(block, dieBlocks, page);
    };
    return ProgramPages(
        image, block, dieBlocks, [](u32, const PageData&) {}, send);
}

Result StdNand::SendPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data)
{
    if (BlkAddSet(kCmdProgram, false, block, dieBlocks, page, m_parms->programPolls, false) != 0)
        return Result::AddressFailed;
    if (data.mode == DATA_MODE_GANG)
        PageProgramGang(data.data[0], data.words);
    else
        PageProgramSet(data.data.data(), data.words);
    ConfirmProgram();
    // Set only after the confirm command: if the address fails, no page is open and nothing is
    // polled later.
    m_OpenPage = OpenPageOwner::Device;
    return Result::Pass;
}

void StdNand::PageProgramGang(const u8* data, u32 words)
{
    if (Is16Bit())
        return m_nand_api_p->DataWriteBuff16(data, words);
    // The lock lives to the end of the method and so spans the whole 8-bit transfer; 16-bit
    // transfers have returned before it.
    const platform::InterruptLock lock(Has(DeviceFlag::RepeatReadConfirm));
    m_nand_api_p->DataWriteBuff8(data, words);
}

PerDut<u16> StdNand::WordsAt(const u8* const* data, u32 word) const
{
    PerDut<u16> words;
    // A DUT without data gets 0, which would program every bit of the word. ProgramBlock_Std
    // therefore restricts the sockets before the data goes out.
    for (int dut : kDuts)
        words[dut] = data[dut] ? WordAt(data[dut], word) : 0;
    return words;
}

void StdNand::PageProgramSet(const u8* const* data, u32 words)
{
    for (u32 word = 0; word < words; ++word)
        m_nand_api_p->DataWriteSet(WordsAt(data, word).data());
}

void StdNand::ConfirmProgram()
{
    Command(kCmdProgramConfirm);
    platform::Spin(kShortSpin);
}

Result StdNand::GetProgResult(u32 block, const u32*, u32 page)
{
    ExpectGoodStatus();
    u16 failed = 0;
    // Taking the owner and clearing it in one step means each page is collected once; with nobody
    // as owner the call passes without polling.
    switch (std::exchange(m_OpenPage, OpenPageOwner::Nobody)) {
    case OpenPageOwner::Nobody:
        break;
    case OpenPageOwner::Device:
        platform::Spin(m_uSdelayBusyPoll * 10);
        failed = PollStatus(m_parms->programPolls, kShortSpin, Has(DeviceFlag::RepeatIdAndStatus));
        break;
    case OpenPageOwner::Engine:
        failed = m_nand_api_p->SM_ProgData_GetResult();
        break;
    }
    if (failed == 0)
        return Result::Pass;
    dbgprintf("Program fail, log_blk %d, page %d\n", block, page);
    // MisCompare decides whether the operation may go on: true turns the failure into a pass,
    // false ends the program.
    return MisCompare(OP_PROGRAM, failed, DeviceAddrCompute(block, page), GoodStatus()) ? Result::Pass
                                                                                        : Result::ProgramFailed;
}

Result StdNand::ProgStatusCheck()
{
    // This method polls the device itself, so the open mark is dropped first and no later call
    // collects the page a second time. It has no page at hand and reports address 0.
    m_OpenPage = OpenPageOwner::Nobody;
    ExpectGoodStatus();
    const u16 failed = PollStatus(m_parms->programPolls, kShortSpin, Has(DeviceFlag::RepeatIdAndStatus));
    return failed == 0 || MisCompare(OP_PROGRAM, failed, 0, GoodStatus()) ? Result::Pass : Result::ProgramFailed;
}

// Programs one page on a single socket and waits for it, without using m_OpenPage.
Result StdNand::PageProgramDut(int dut, u32 block, const u32* dieBlocks, int page, const u8* data, u32 words,
                               bool reportBusy)
{
    PerDut<bool> switchedOff;
    ChipEnable(PIN_HIGH);
    DisableAllDutsExcept(dut, switchedOff.data());
    // Set up before the first return, so the other sockets come back after a failed address or an
    // abort too.
    const ScopeExit switchOn([&] {
        EnableDutsExcept(dut, switchedOff.data());
        PulseChipEnable();
    });
    PulseChipEnable();

    if (BlkAddSet(kCmdProgram, false, block, dieBlocks, page, m_parms->programPolls, false) != 0)
        return Result::AddressFailed;
    // Leaving here is possible without a half-programmed page, as the confirm command has not been
    // sent yet.
    if (m_host->SysEvtChk())
        return Result::Aborted;
    PageProgramGang(data, words);
    ConfirmProgram();
    BusyWait(m_parms->programPolls, OP_PROGRAM, DeviceAddrCompute(block, page), reportBusy);
    return Result::Pass;
}
