/*
 * Simulates the chip's side of the NAND bus: each die is a state machine driven by command,
 * address and data cycles, and the dies share the cells of the NandArray that the device is. A
 * command selects a state, address cycles are gathered until the row is complete, and a confirming
 * command or the last address cycle starts the operation. Cells and page buffer change at once;
 * m_readyAt only decides when the outcome shows and when ordinary commands are accepted again.
 * Breaches of the protocol are recorded as violations.
 */
#include "sim/NandDevice.h"

#include <algorithm>

namespace sim {

NandDevice::NandDevice(Chip chip, const Specimen& specimen)
    : NandArray(chip.geometry), m_chip(std::move(chip)), m_id(specimen.id)
{
    if (m_chip.dies.empty())
        m_chip.dies = {{0xF1, PIN_LEGACY_CE, m_chip.geometry.blocks}};
    u32 firstBlock = 0;
    for (const DieDescription& die : m_chip.dies) {
        m_dies.emplace_back(*this, die, firstBlock);
        firstBlock += die.blocks;
    }
    for (u32 block : specimen.badBlocks)
        MakeBad(block);
    for (const Fault& fault : specimen.faults)
        Plant(fault);
    for (const Mark& mark : specimen.marks)
        Plant(mark);
}

void NandDevice::SetPower(bool on)
{
    if (!on)
        for (Die& die : m_dies)
            die.LosePower();
}

Die::Die(NandDevice& device, const DieDescription& description, u32 firstBlock)
    : m_device(device), m_chip(device.m_chip), m_description(description), m_firstBlock(firstBlock)
{}

void Die::LosePower()
{
    m_state = State::Idle;
    m_readyAt = 0;
    m_failed = false;
    m_otpEntryCommands = 0;
    m_output = nullptr;
}

void Die::Command(u8 command, Time now)
{
    if (command == kCmdReadStatus) {
        m_state = State::Status;
        return;
    }
    if (command == kCmdReset) {
        // LosePower clears m_readyAt, so a hang is noted first: a reset does not end it, a power
        // cut does.
        const bool hangs = m_readyAt == kNever;
        LosePower();
        m_readyAt = hangs ? kNever : now + kResetTime;
        return;
    }
    if (now < m_readyAt)
        return m_device.violations.Add("command 0x%02X while busy", command);
    if (TakeOtpCommand(command, now))
        return;

    if (command == kCmdRead || (command == kCmdReadSpare && !m_chip.confirmsReads)) {
        // Without an address to follow, this resumes the output of the page that was read last.
        m_fromSpare = command == kCmdReadSpare;
        m_state = State::DataOut;
        // A count of zero lets Address begin a new read from this state. Once a page is loaded the
        // count is no longer zero, and another address needs another command.
        m_addressCycles = 0;
    } else if (command == kCmdReadConfirm && m_chip.confirmsReads) {
        ConfirmRead(now);
    } else if (command == kCmdProgram) {
        Expect(State::ProgramAddress);
    } else if (command == kCmdProgramConfirm && m_state == State::DataIn && !InOtpArea()) {
        ProgramPage(now);
    } else if (command == kCmdErase && !InOtpArea()) {
        Expect(State::EraseAddress);
    } else if (command == kCmdEraseConfirm && m_state == State::EraseAddress && AddressComplete()) {
        EraseBlock(now);
    } else if (command == kCmdReadId) {
        Expect(State::IdAddress);
    } else {
        m_device.violations.Add("command 0x%02X is unknown or out of place", command);
    }
}

bool Die::InOtpArea() const
{
    // The first test keeps out a chip that has no entry commands, where 0 would equal 0.
    return m_otpEntryCommands > 0 && m_otpEntryCommands == m_chip.otp.entry.size();
}

u64 Die::OtpOffset() const
{
    const Geometry& geometry = m_chip.geometry;
    return (u64{*m_block} * geometry.pagesPerBlock + m_page) * geometry.PageBytes();
}

bool Die::TakeOtpCommand(u8 command, Time now)
{
    const OtpCommands& otp = m_chip.otp;
    if (!InOtpArea()) {
        const bool next = !otp.entry.empty() && command == otp.entry[m_otpEntryCommands];
        // A command out of sequence starts the count over and then gets its usual meaning. Once
        // the sequence is complete the count stays, so only a reset or a loss of power leaves the
        // OTP area.
        m_otpEntryCommands = next ? m_otpEntryCommands + 1 : 0;
        return next;
    }
    // A command that the chip does not have is an empty optional, which equals no byte.
    if (command == otp.programConfirm && m_state == State::DataIn) {
        ProgramPage(now);
        return true;
    }
    if (command == otp.readConfirm && m_state == State::ReadAddress) {
        ConfirmRead(now);
        return true;
    }
    return false;
}

void Die::Expect(State state)
{
    m_state = state;
    m_addressCycles = 0;
    m_address = 0;
    m_output = nullptr;
    m_fromSpare &= state == State::ReadAddress;
}

u32 Die::ColumnCycles() const
{
    // An erase is sent its row only: with two column and three row cycles it takes three cycles
    // where a read takes five. The answer depends on m_state, so AddressComplete has to be asked
    // before the state changes.
    return m_state == State::EraseAddress ? 0 : m_chip.columnCycles;
}

bool Die::AddressComplete() const
{
    return m_addressCycles == ColumnCycles() + m_chip.rowCycles;
}

void Die::Address(u8 byte, Time now)
{
    if (m_state == State::IdAddress && byte == 0) {
        m_state = State::IdOut;
        m_column = 0;
        return;
    }
    if (m_state == State::DataOut && m_addressCycles == 0)
        Expect(State::ReadAddress);
    const bool expected =
        m_state == State::ReadAddress || m_state == State::ProgramAddress || m_state == State::EraseAddress;
    if (!expected || AddressComplete())
        return m_device.violations.Add("address cycle 0x%02X that no command allows", byte);

    m_address |= u64{byte} << 8 * m_addressCycles++;
    if (!AddressComplete())
        return;
    DecodeAddress();
    if (m_state == State::ProgramAddress) {
        // An OTP access runs on through the pages, for as long as a block.
        m_input.assign(InOtpArea() ? m_column + m_chip.geometry.BlockBytes() : m_chip.geometry.PageBytes(), 0xFF);
        // A column behind the page must not point past the end of m_input, as Write copies to that
        // offset.
        m_column = std::min(m_column, m_input.size());
        m_state = State::DataIn;
    } else if (m_state == State::ReadAddress &&
               !(InOtpArea() ? m_chip.otp.readConfirm.has_value() : m_chip.confirmsReads)) {
        LoadPage(now);
    }
}

void Die::DecodeAddress()
{
    const Geometry& geometry = m_chip.geometry;
    const u32 columnBits = 8 * ColumnCycles();
    // Address bytes come lowest first: 00 08 45 00 00, with two column cycles, is column 0x800 and
    // row 0x45, which at 64 pages a block is page 5 of block 1.
    const u32 column = static_cast<u32>(m_address & ((1u << columnBits) - 1));
    const u32 row = static_cast<u32>(m_address >> columnBits);
    m_column = (column + (m_fromSpare ? geometry.mainWords : 0)) * geometry.WordBytes();
    m_page = row % geometry.pagesPerBlock;

    const u32 block = row / geometry.pagesPerBlock;
    if (block >= (m_chip.rowsCountFromDie ? m_description.blocks : geometry.blocks)) {
        m_device.violations.Add("row 0x%X (block %u) is outside the device", row, block);
        // Without a block, a read loads nothing, and a program or erase reports failure.
        m_block.reset();
    } else if (!m_chip.rowsCountFromDie && block - m_firstBlock < m_description.blocks) {
        m_block = block;
    } else {
        // A die with 1024 blocks from 1024 on takes block 5 as 1029. For a block before the die
        // the unsigned difference above wraps to a huge number, so it is folded into the die's
        // range here.
        m_block = m_firstBlock + block % m_description.blocks;
    }
}

void Die::ConfirmRead(Time now)
{
    // A second confirmation while a page is loaded is accepted and changes nothing.
    const bool repeated = m_state == State::DataOut && m_output;
    if (m_state == State::ReadAddress && AddressComplete())
        LoadPage(now);
    else if (!repeated)
        m_device.violations.Add("a read is confirmed without its address");
}

void Die::LoadPage(Time now)
{
    // Read from the start of the page, so that m_column indexes it just as it does an ordinary
    // page.
    if (m_block && InOtpArea())
        m_output = MakePage(m_device.ReadOtp(OtpOffset(), m_column + m_chip.geometry.BlockBytes()));
    else if (m_block)
        m_output = m_device.Read(*m_block, m_page);
    m_state = State::DataOut;
    m_failed = false;
    m_readyAt = now + kReadTime;
}

void Die::ProgramPage(Time now)
{
    m_state = State::Status;
    m_failed = !m_block;
    // Write protection by itself is no failure: the die stays ready, the cells stay as they are,
    // and the status lacks its writable bit.
    if (!m_block || m_device.m_writeProtected)
        return;
    m_readyAt = now + kProgramTime;
    if (InOtpArea())
        return m_device.ProgramOtp(OtpOffset(), m_input);
    m_failed = !m_device.Program(*m_block, m_page, m_input);
    // Comes after the attempt to program, so the cells may have changed although the die stays
    // busy.
    if (m_device.Hangs(*m_block, m_page))
        m_readyAt = kNever;
}

void Die::EraseBlock(Time now)
{
    m_state = State::Status;
    m_failed = !m_block;
    if (!m_block || m_device.m_writeProtected)
        return;
    m_readyAt = now + kEraseTime;
    m_failed = !m_device.Erase(*m_block);
}

void Die::Write(u16 word, Time now)
{
    // An 8-bit chip takes the low byte only: 0x12AB is written as 0xAB, but on a 16-bit chip as
    // 0x12, 0xAB.
    const u8 bytes[] = {static_cast<u8>(word >> 8), static_cast<u8>(word)};
    if (Room() > 0)
        Write(std::span(bytes).last(m_chip.geometry.WordBytes()));
    else if (word != 0xFF) // some devices need a lone 0xFF before the sockets are switched
        m_device.violations.Add("data cycle 0x%02X that no command allows%s", word,
                                now < m_readyAt ? ", while busy" : "");
}

// Does not check the length: the bytes must fit into m_input behind m_column. In an OTP area
// without a confirming command they are programmed as they arrive.
void Die::Write(std::span<const u8> bytes)
{
    std::copy(bytes.begin(), bytes.end(), m_input.data() + m_column);
    if (InOtpArea() && !m_chip.otp.programConfirm && m_block && !m_device.m_writeProtected)
        m_device.ProgramOtp(OtpOffset() + m_column, bytes);
    m_column += bytes.size();
}

// Empty while busy, behind the page or with no page loaded. It consumes nothing; Read moves on
// separately.
std::span<const u8> Die::Output(Time now) const
{
    if (m_state != State::DataOut || now < m_readyAt || !m_output || m_column >= m_output->size())
        return {};
    return m_output->subspan(m_column);
}

u16 Die::Read(Time now)
{
    if (m_state == State::Status)
        return Status(now);
    if (m_state == State::IdOut)
        return NextId();

    const bool wide = m_chip.geometry.WordBytes() == 2;
    if (const auto output = Output(now); !output.empty()) {
        Skip(wide ? 2 : 1);
        return wide ? output[0] << 8 | output[1] : output[0];
    }
    // In a read it does no harm to clock on behind the page, or with no page loaded.
    if (m_state != State::DataOut)
        m_device.violations.Add("read cycle that no command allows");
    else if (now < m_readyAt)
        m_device.violations.Add("read cycle while busy");
    return wide ? 0xFFFF : 0xFF;
}

u16 Die::NextId()
{
    // Address has set m_column to 0, and here it counts ID words: index 3 is the second extra ID,
    // unless the specimen brings its own list. Past the end of either list comes 0.
    const std::size_t index = m_column++;
    const auto at = [](const std::vector<u16>& ids, std::size_t i) -> u16 { return i < ids.size() ? ids[i] : 0; };
    if (!m_device.m_id.empty())
        return at(m_device.m_id, index);
    if (index < 2)
        return index == 0 ? m_chip.manufacturerId : m_description.deviceId;
    return at(m_chip.extraIds, index - 2);
}

u8 Die::Status(Time now) const
{
    const u8 writable = m_device.m_writeProtected ? 0 : kStatusWritable;
    // A failure is held back until the die is ready.
    if (now < m_readyAt)
        return writable & ~m_chip.readyBit;
    return writable | m_chip.readyBit | (m_failed ? kStatusFailed : 0);
}

} // namespace sim
