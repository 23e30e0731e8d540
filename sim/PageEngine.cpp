/*
 * Turns a write to the control register into the bus cycles of one page, which is programmed on
 * the active DUTs or compared with them. Start checks the request, marks the address set and the
 * buffer as in use, and then makes the cycles at once, with m_idleAt as the clock that each cycle
 * pushes forward. A DUT that times out leaves the active set until the page is over. The results
 * wait in members, and the register getters show them when the caller's time has reached m_idleAt.
 */
#include "sim/PageEngine.h"

#include <algorithm>
#include <bit>

namespace sim {
namespace {

// The control register
constexpr u32 kBusy = 1u << 0;
constexpr u32 kTimeOutShift = 4;
constexpr u32 kStartWrite = 1u << 8;
constexpr u32 kStartCompare = 3u << 9; ///< its two forms both compare with the buffer
constexpr u32 kReset = 1u << 16;
constexpr u32 kInputFromBuffer = 1u << 17;

// The configuration register
constexpr u32 kAddressCycles = 0x07;
constexpr u32 kConfirmReads = 1u << 4;
constexpr u32 kInterleavedVerify = 1u << 5;
constexpr u32 kBusWidth = 0x700, kBus8 = 0x300, kBus16 = 0x400;

// The start register
constexpr u32 kWordCount = 0xFFFF;
constexpr u32 kSecondSet = 1u << 29;

constexpr u32 kClocksPerMicrosecond = 48;
constexpr u32 kMostBitErrors = 15;
/// How long the engine waits for a device.
constexpr Time kPatience = 5 * kMillisecond;

// The test for equality spares a matching page the count bit by bit. 0xFF against 0xFC gives 2.
// `actual` must have at least as many bytes as `expected`.
u32 DifferingBits(std::span<const u8> expected, const u8* actual)
{
    u32 bits = 0;
    if (!std::equal(expected.begin(), expected.end(), actual))
        for (u8 byte : expected)
            bits += std::popcount<u8>(byte ^ *actual++);
    return bits;
}

} // namespace

u32 PageEngine::Control(Time now) const
{
    return m_control | (IsBusy(now) ? kBusy : m_timedOut << kTimeOutShift);
}

u32 PageEngine::Mismatches(Time now) const
{
    return IsBusy(now) ? 0 : m_mismatches & m_bus.ActiveDuts();
}

void PageEngine::SetControl(u32 value, Time now)
{
    // The start bits are not kept, so each write that has one is a new start. A reset wins over a
    // start in the same value, and a write start over a compare.
    m_control = value & (kReset | kInputFromBuffer);
    if (value & kReset) {
        // The cycles of the page have already been made and are not undone. The reset only ends
        // the busy time and drops the results.
        m_idleAt = std::min(m_idleAt, now);
        m_timedOut = m_mismatches = 0;
        m_bitErrors = 0;
    } else if (value & (kStartWrite | kStartCompare)) {
        Start(value & kStartWrite, now);
    }
}

void PageEngine::Start(bool write, Time now)
{
    const char* refusal = nullptr;
    if (!m_fpga.HasEngine())
        refusal = "on a build that has none";
    else if (IsBusy(now))
        refusal = "while it is busy";
    else if (!OwnsPins())
        refusal = "with the switch masks cleared";
    else if ((m_fpga[map::kEngineConfig] & kBusWidth) != (m_bus.WordBytes() == 2 ? kBus16 : kBus8))
        refusal = "for the wrong bus width";
    // A refused start leaves the results and the holds of the last page as they are.
    if (refusal)
        return m_fpga.violations.Add("the page engine is started %s", refusal);

    Release();
    // m_timedOut is not cleared here: time-outs add up from page to page until a reset.
    m_mismatches = 0;
    m_bitErrors = 0;
    // Remembered because AwaitReady may shrink the active set, which must be whole again for the
    // next page.
    const u8 duts = m_bus.ActiveDuts();
    if (!duts)
        return;
    // 0x20000420 selects the second address set and buffer, and 0x420 = 1056 words, which are 2112
    // bytes on a 16-bit bus.
    const u32 start = m_fpga[map::kEngineStart];
    const BoardAddress addressSet = map::kAddressRam + (start & kSecondSet ? map::kAddressSetBytes : 0);
    Hold(addressSet, map::kAddressSetBytes);
    const std::span<const u8> data = PageData(start & kSecondSet, (start & kWordCount) * m_bus.WordBytes(), now);

    m_idleAt = now;
    m_bus.engineDrives = true;
    AwaitReady();
    if (write) {
        Program(addressSet, data);
    } else {
        const PerDut<u32> errors = Compare(addressSet, data);
        for (int dut : kDuts) {
            m_mismatches |= errors[dut] ? DutBit(dut) : 0;
            // One nibble per DUT, so the count stops at 15 lest it spill into the next: 20 errors
            // of dut 1 add 15 << 4 = 0xF0.
            m_bitErrors |= std::min(errors[dut], kMostBitErrors) << 4 * dut;
        }
    }
    m_bus.engineDrives = false;
    m_bus.SetActiveDuts(duts);
}

std::span<const u8> PageEngine::PageData(bool second, u32 bytes, Time now)
{
    BoardAddress buffer = m_fpga.PageBuffer(second);
    if (m_fpga.IsStreamingBuild()) {
        const u32 position = m_fpga[map::kStreamAddress] * m_bus.WordBytes();
        // On a streaming build the data comes from the storage unless the control register selects
        // the buffer. The stream address counts bus words, hence the conversion to bytes above.
        if (!(m_control & kInputFromBuffer)) {
            if (!m_storage.FeedsEngine())
                m_fpga.violations.Add("a page is streamed while the multiplexer is off");
            return m_storage.Take(position, bytes, now);
        }
        if (position != buffer - map::kStreamingBuffers)
            m_fpga.violations.Add("the streaming address 0x%X is not that of the page buffer", position);
    }
    if (bytes > m_fpga.PageBufferBytes()) {
        m_fpga.violations.Add("a page of %u bytes does not fit the engine's buffer", bytes);
        // Cut down, so that the span stays within the buffer.
        bytes = m_fpga.PageBufferBytes();
    }
    Hold(buffer, bytes);
    return m_fpga.Ram(buffer, bytes);
}

void PageEngine::Hold(BoardAddress address, u32 bytes)
{
    // The range stays marked after Start returns, because for the clock the page is still under
    // way. m_held remembers it so that Release can clear exactly the same mark.
    m_fpga.SetWatch(address, bytes, Fpga::kInUse, true);
    m_held.emplace_back(address, bytes);
}

void PageEngine::Release()
{
    for (const auto& [address, bytes] : m_held)
        m_fpga.SetWatch(address, bytes, Fpga::kInUse, false);
    m_held.clear();
}

void PageEngine::SendCommand(u8 command)
{
    m_bus.Send(BusCycle::Command, command, NextCycle());
}

void PageEngine::SendAddress(BoardAddress addressSet)
{
    for (u32 cycle = 0; cycle < (m_fpga[map::kEngineConfig] & kAddressCycles); ++cycle) {
        // DUT 1 has the word's lowest byte.
        const std::span<const u8> word = m_fpga.Ram(addressSet + 4 * cycle, 4);
        m_bus.Send(BusCycle::Address, {word[3], word[2], word[1], word[0]}, NextCycle());
    }
}

/// A device that stays busy has timed out, and gets no more cycles for this page.
void PageEngine::AwaitReady()
{
    const Time limit = m_idleAt + kPatience;
    u8 late = 0;
    for (int dut : kDuts) {
        if (const Die* die = m_bus.Selected(dut)) {
            // The clock moves to the latest ready time, but never back and never past the limit.
            // If it stands at 100 µs and one die is ready at 300 µs, another at 20 ms, it goes to
            // 300 µs and then to 5100 µs, and the second die is late.
            m_idleAt = std::clamp(die->ReadyAt(), m_idleAt, limit);
            late |= die->ReadyAt() > limit ? DutBit(dut) : 0;
        }
    }
    m_timedOut |= late;
    m_bus.SetActiveDuts(m_bus.ActiveDuts() & ~late);
}

void PageEngine::Program(BoardAddress addressSet, std::span<const u8> data)
{
    SendCommand(kCmdProgram);
    SendAddress(addressSet);
    // The bulk write must cost the same time as single cycles: 2112 bytes on a 16-bit bus take
    // 1056 of them.
    if (data.size() <= m_bus.CommonRoom()) {
        m_bus.WriteAll(data);
        m_idleAt += data.size() / m_bus.WordBytes() * kEngineCycleTime;
    } else {
        for (std::size_t at = 0; at < data.size(); at += m_bus.WordBytes())
            m_bus.Send(BusCycle::Write, m_bus.WordAt(&data[at]), NextCycle());
    }
    SendCommand(kCmdProgramConfirm);
    // The register counts 48ths of a microsecond: 96 waits 2 µs.
    m_idleAt += m_fpga[map::kEngineBusyWait] * kMicrosecond / kClocksPerMicrosecond;
    AwaitReady();

    // The time-out nibble is the engine's only way to report a failed page.
    SendCommand(kCmdReadStatus);
    // The status is read before the verify, whose read command would end the status output.
    const PerDut<u16> status = m_bus.Read(NextCycle());
    const bool verify = m_fpga[map::kEngineConfig] & kInterleavedVerify;
    const PerDut<u32> errors = verify ? Compare(addressSet, data) : PerDut<u32>{};
    // A good status has the writable bit without the failed bit: 0xC0 passes, while 0xE1 and 0x40
    // do not. Verify errors end up in the time-out bits too, not in m_mismatches.
    for (int dut : kDuts)
        if (errors[dut] || (status[dut] & (kStatusWritable | kStatusFailed)) != kStatusWritable)
            m_timedOut |= DutBit(dut) & m_bus.ActiveDuts();
}

PerDut<u32> PageEngine::Compare(BoardAddress addressSet, std::span<const u8> expected)
{
    SendCommand(kCmdRead);
    SendAddress(addressSet);
    if (m_fpga[map::kEngineConfig] & kConfirmReads)
        SendCommand(kCmdReadConfirm);
    AwaitReady();

    PerDut<u32> errors = {};
    const auto takesPart = [&](int dut) { return m_bus.ActiveDuts() & DutBit(dut); };
    // A DUT that takes no part does not stand in the way of the shortcut. One that takes part
    // without a selected die does, and is then judged by what the bus reads.
    const auto hasWholePage = [&](int dut) {
        return !takesPart(dut) ||
               (m_bus.Selected(dut) && m_bus.Selected(dut)->Output(m_idleAt).size() >= expected.size());
    };
    if (!m_bus.tracing && std::ranges::all_of(kDuts, hasWholePage)) {
        for (int dut : kDuts) {
            if (Die* die = m_bus.Selected(dut)) {
                errors[dut] = DifferingBits(expected, die->Output(m_idleAt).data());
                // Leaves the die's column where single read cycles would have left it.
                die->Skip(expected.size());
            }
        }
        m_idleAt += expected.size() / m_bus.WordBytes() * kEngineCycleTime;
        return errors;
    }
    for (std::size_t at = 0; at < expected.size(); at += m_bus.WordBytes()) {
        const PerDut<u16>& words = m_bus.Read(NextCycle());
        for (int dut : kDuts)
            if (takesPart(dut))
                errors[dut] += std::popcount<u16>(words[dut] ^ m_bus.WordAt(&expected[at]));
    }
    return errors;
}

} // namespace sim
