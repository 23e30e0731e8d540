// The bus sequences that every operation is made of.

#include "stdnand/StdNand.h"

// Everything here builds on one pattern: wait until the chips are ready, send a command with its
// address cycles, and poll the status until the comparator sees no difference. Opening a page and
// resetting a die are chains of these steps. The comparator's value and mask are shared state, so
// each wait overwrites what an earlier caller had set. The int results are 0 for success and 1 for
// failure.
void StdNand::PulseChipEnable()
{
    ChipEnable(PIN_HIGH);
    ChipEnable(PIN_LOW);
}

void StdNand::CommandWithAddress(u8 command, const u32* dieBlocks, u32 page, std::optional<u32> column)
{
    Command(command);
    if (Has(DeviceFlag::PulseCeAfterCommand))
        PulseChipEnable();

    // Low byte first, with a value for each socket, as the same block may lie elsewhere on each
    // chip. With 64 pages to a block, die block 3 and page 5 give row 197: 0xC5 goes out first,
    // then 0x00.
    const auto send = [this](u32 cycles, auto valueOf) {
        for (u32 cycle = 0; cycle < cycles; ++cycle) {
            PerDut<u16> bytes;
            for (int dut : kDuts)
                bytes[dut] = valueOf(dut) >> 8 * cycle & 0xFF;
            // Taken anew for each cycle, so interrupts are held off during one address write and
            // not across the whole address.
            const platform::InterruptLock lock(Has(DeviceFlag::MaskedAddressCycles));
            m_nand_api_p->AddrWriteSet(bytes.data());
        }
    };
    const AddressCycles cycles = CyclesOfStyle(m_AleStyle);
    if (column)
        send(cycles.column, [&](int) { return *column; });
    send(cycles.row, [&](int dut) { return dieBlocks[dut] * m_PagesPerBlock + page; });
}

int StdNand::BlkAddSet(u8 command, bool waitAfter, u32 block, const u32* dieBlocks, u32 page, u32 polls, bool rowOnly)
{
    const u32 address = DeviceAddrCompute(block, page);
    if (BusyWait(polls, OP_READ, address, true) != 0)
        return 1;

    const bool reads = command == kCmdRead || command == kCmdReadConfirm;
    // The reset comes after the ready wait and before the command, since a reset sent later would
    // drop the address just given.
    if (((m_bResetBeforeProg && command == kCmdProgram) || (m_bResetBeforeRead && reads)) && SendReset() != 0)
        return 1;

    CommandWithAddress(command, dieBlocks, page, rowOnly ? std::nullopt : std::optional<u32>(0));
    if (waitAfter) {
        if (BusyWait(polls, OP_READ, address, true) != 0)
            return 1;
        Command(command); // from status output back to data
    }
    return 0;
}

int StdNand::BlkAddSet(u8 command, bool waitAfter, u32 logicalBlock, u32 page, u32 polls, bool rowOnly)
{
    return BlkAddSet(command, waitAfter, logicalBlock, Translate(logicalBlock).dieBlocks.data(), page, polls, rowOnly);
}

int StdNand::OpenPage(u32 block, const u32* dieBlocks, u32 page, ReadStyle style)
{
    // Here one command with its address starts the read, and BlkAddSet does the waiting; `style`
    // plays no part.
    if (!Has(DeviceFlag::LargePageRead))
        return BlkAddSet(kCmdRead, true, block, dieBlocks, page, m_read_timeout, false);

    {
        // Covers the address and the confirm command only; the lock is gone before the long wait
        // for the page.
        const platform::InterruptLock lock(style == ReadStyle::DataMasked);
        if (BlkAddSet(kCmdRead, false, block, dieBlocks, page, m_read_timeout, false) != 0)
            return 1;
        Command(kCmdReadConfirm);
    }
    if (BusyWait(m_read_timeout, OP_READ, DeviceAddrCompute(block, page), true) != 0)
        return 1;
    // The wait left the chip putting out its status; this turns it back to data.
    Command(kCmdRead);
    if (style != ReadStyle::Plain && Has(DeviceFlag::RepeatReadConfirm))
        Command(kCmdReadConfirm);
    platform::Spin(kShortSpin);
    return 0;
}

// The caller sets the comparator's value and mask first. Returns 0 as soon as they match,
// otherwise the bits that differed at the last poll; with no polls at all it returns 0 too.
u16 StdNand::PollStatus(int polls, u32 spin, bool repeatCommand)
{
    Command(kCmdReadStatus);
    u16 differing = 0;
    for (int poll = 0; poll < polls; ++poll) {
        differing = m_nand_api_p->DataCompare();
        if (differing == 0)
            break;
        if (repeatCommand)
            Command(kCmdReadStatus);
        platform::Spin(spin);
    }
    return differing;
}

int StdNand::BusyWait(int polls, DEV_OP_E op, u32 address, bool report)
{
    m_nand_api_p->CompareValueSet(m_ReadyBit);
    m_nand_api_p->CompareMaskSet(~m_ReadyBit);
    const u16 busy = PollStatus(polls, kShortSpin, Has(DeviceFlag::RepeatIdAndStatus));
    // A timeout is a failure only when it is reported and MisCompare does not let the run go on.
    // With `report` false the result is 0 even if a chip is still busy.
    return busy != 0 && report && !MisCompare(op, busy, address, 0);
}

// Prepares a PollStatus that checks the failure bit along with the good ones. A BusyWait in
// between would undo it.
void StdNand::ExpectGoodStatus()
{
    m_nand_api_p->CompareValueSet(GoodStatus());
    m_nand_api_p->CompareMaskSet(~(GoodStatus() | kStatusFailed));
}

int StdNand::SendReset()
{
    PulseChipEnable();
    Command(kCmdReset);
    return BusyWait(m_ResetTimeout, OP_READ, 0, true);
}

int StdNand::ResetDie()
{
    // Cleared before the reset, so that nobody takes a page for still open even when the reset
    // fails.
    m_OpenPage = OpenPageOwner::Nobody;
    if (SendReset() != 0)
        return 1;
    const int failed = BlkAddSet(kCmdRead, true, 0, PerDut<u32>{}.data(), 0, m_read_timeout, false);
    ChipEnable(PIN_HIGH);
    return failed;
}

int StdNand::ResetDevice()
{
    int failed = 0;
    // Stops at the first die that fails, but die 0 is selected again and chip enable raised either
    // way.
    for (u32 die = 0; die < m_parms->Dies() && !failed; ++die) {
        SwitchToDie(die, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    ChipEnable(PIN_HIGH);
    return failed;
}

void StdNand::ResetDeviceOrFail()
{
    if (ResetDevice() != 0)
        Fail(Error::BadSetting, "Unknown error calling ResetDie");
}

// Changes the expected value only; the mask stays as the caller set it.
u16 StdNand::CompareWord(u16 expected)
{
    m_nand_api_p->CompareValueSet(expected);
    return m_nand_api_p->DataCompare();
}

void StdNand::GetDutsValue(u16* values)
{
    for (int dut : kDuts)
        values[dut] = m_nand_api_p->ReadBack(dut);
}
