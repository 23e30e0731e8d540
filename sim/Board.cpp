/*
 * Simulates the board on which the module runs. The platform functions at the end take the
 * module's accesses, which act on FPGA registers, block RAM, the page engine, storage and the
 * socket bus of the one attached Board, and simulated time grows with their number. Frequent
 * accesses are served from the shared record `ways` alone. Others go to Board::Read or
 * Board::Write, which first call CloseShortWays to pass pending bytes to the devices, then do the
 * access and may open a short way again. Since `ways` points into the attached board, Attach and
 * Detach must keep the two in step.
 */
#include "sim/Board.h"

#include "platform/Board.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim {
namespace {

constexpr BoardAddress kControl = map::Register(RegisterId::Control);
constexpr u32 kLegacyChipEnables = 0x0F;

constexpr BoardAddress kMode = map::Register(RegisterId::Mode);
constexpr u32 kSingleSocketMode = 0x200;

constexpr BoardAddress kSocketControl = map::Register(RegisterId::SocketControl);
constexpr u32 kDutMaskShift = 12, kReadDutShift = 8;

constexpr BoardAddress kBusMode = map::Register(RegisterId::BusMode);
constexpr u32 kCompareWithOwnData = 0x008, kLegacyBus = 0x100;

constexpr BoardAddress kPinControl8 = map::Register(RegisterId::PinControl8);
constexpr u32 kChargeDataPins = 0x40;

constexpr u32 kFirstLatchPin = 160;
/// So many reads of a status register in a row are a wait for it to change.
constexpr u32 kPollsThatWait = 3;
// An odd address, which no aligned access has, so a comparison with it fails and the way stays
// shut.
constexpr BoardAddress kNowhere = 1;

/// The accesses that a job makes by the million need no look at the board: block RAM, the compare value, the data
/// cycles of a page, and the polls of a register that has come to rest. The long way opens these short ones, and the
/// next access that takes it closes them again and lets the devices catch up.
struct ShortWays {
    // The running count while a board is attached. Detach returns it to m_accessCount.
    u64 accesses = 0;

    // Zero shuts the way to block RAM.
    u32 ramBytes = 0;
    u8* ram = nullptr;
    // One entry per granule of block RAM; any flag in it sends the access the long way.
    const u8* watches = nullptr;

    BoardAddress compareAddress = kNowhere;
    u32* compareValue = nullptr;

    bool wide = false;
    // The next free byte in the board's m_burst. Equal to writeEnd, as when both are null, it
    // means that no burst is open.
    u8* write = nullptr;
    u8* writeEnd = nullptr;

    BoardAddress readPort = kNowhere;
    // Where the burst began, from which CloseShortWays tells the bus how much has been consumed.
    const u8* readStart = nullptr;
    const u8* read = nullptr;
    const u8* readEnd = nullptr;
    u16 comparedBits = 0;
    // What the gang port answers on a mismatch. The burst holds output common to the sockets, so
    // they fail together.
    u8 duts = 0;

    BoardAddress steadyAddress = kNowhere;
    u32 steadyValue = 0;

    bool ReachesRam(u32 offset) const
    {
        // An address below block RAM wraps to a huge offset and fails the first test, which also
        // keeps the index into `watches` in range.
        return offset < ramBytes && offset % 4 == 0 && !watches[offset / Fpga::kGranule];
    }
};

constinit ShortWays ways;
Board* attached = nullptr;

constexpr u32 BigEndian(u32 word)
{
    // Swapping twice restores the value, so loading and storing can share this function.
    return std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
}

u32 LoadWord(const u8* at)
{
    u32 word;
    std::memcpy(&word, at, sizeof word);
    return BigEndian(word);
}

void StoreWord(u8* at, u32 value)
{
    const u32 word = BigEndian(value);
    std::memcpy(at, &word, sizeof word);
}

bool InRam(BoardAddress address)
{
    // The unsigned difference covers both bounds, as lower addresses wrap to large values.
    return address - map::kBlockRam < map::kBlockRamBytes && address % 4 == 0;
}

u32 LatchBit(PIN_NAME_E pin)
{
    // Pins 160 to 191 map to bits 0 to 31, so pin 163 gives 0x8. Another pin gives 0, which
    // matches nothing in the control register.
    return pin - kFirstLatchPin < 32 ? 1u << (pin - kFirstLatchPin) : 0;
}

// Kept out of line so that the short ways need no stack frame.

[[gnu::noinline]] u32 ReadTheLongWay(BoardAddress address, u32 bits)
{
    return Board::Attached().Read(address, bits);
}

[[gnu::noinline]] void WriteTheLongWay(BoardAddress address, u32 value, u32 bits)
{
    Board::Attached().Write(address, bits, value);
}

} // namespace

Board::Board(Controller controller, u32 busBits) : m_fpga(controller), m_bus(busBits)
{
    // The FPGA is on chip select 3, with 8 wait states.
    m_memoryController = {
        {map::kBr0, 0xFF000801}, {map::kOr0, 0xFF000954}, {map::kBr3, map::kBus | 0x801}, {map::kOr3, 0xFF000180}};
    m_fpga[kControl] = kLegacyChipEnables;
    // Left to the end, since it takes pointers into m_fpga and reads the bus width.
    Attach();
}

Board::~Board()
{
    Detach();
}

Board& Board::Attached()
{
    if (!attached)
        throw std::logic_error("the module reaches for the board, and there is none");
    return *attached;
}

void Board::Attach()
{
    // This may be the same board: StickBits and TraceAccesses call Attach again to have `ways`
    // rebuilt, and the Detach saves the access count first.
    if (attached)
        attached->Detach();
    attached = this;
    ways = {.accesses = m_accessCount,
            .ramBytes = m_tracingAccesses ? 0 : map::kBlockRamBytes,
            .ram = m_fpga.Ram(map::kBlockRam, map::kBlockRamBytes).data(),
            .watches = &m_fpga.WatchOf(map::kBlockRam),
            .compareAddress = IsWatched(map::kCompareData) ? kNowhere : map::kCompareData,
            .compareValue = &m_fpga[map::kCompareData],
            .wide = m_bus.WordBytes() == 2};
}

void Board::Detach()
{
    // A board that has already been replaced must not clear the record of its successor.
    if (attached != this)
        return;
    CloseShortWays();
    m_accessCount = ways.accesses;
    attached = nullptr;
    ways = {};
}

void Board::CloseShortWays()
{
    if (attached != this)
        return;
    if (ways.write) {
        // The devices have not seen these bytes yet. They must arrive before any other cycle, or
        // the order on the bus would change.
        m_bus.WriteAll({m_burst.data(), ways.write});
        ways.write = ways.writeEnd = nullptr;
    }
    if (ways.read) {
        // The bytes were handed out ahead of the devices, whose output position now moves past the
        // ones consumed and no further.
        m_bus.SkipAll({ways.readStart, ways.read});
        ways.read = ways.readEnd = nullptr;
    }
    ways.steadyAddress = kNowhere;
}

SocketBus& Board::Sockets()
{
    // The caller may look at the devices, so they have to catch up first.
    CloseShortWays();
    return m_bus;
}

void Board::RequireIdleEngine(const char* what)
{
    if (m_engine.IsBusy(Now()))
        m_fpga.violations.Add("%s while the page engine is busy", what);
}

void Board::SetActiveDuts(u8 dutMask)
{
    // Goes through Poke, not straight to the register, so that UpdateSockets passes the mask on to
    // the bus. A mask of 0x5 becomes 0x5000.
    Poke(kSocketControl, (m_fpga[kSocketControl] & ~(kAllDuts << kDutMaskShift)) | (dutMask & kAllDuts)
                                                                                       << kDutMaskShift);
}

void Board::SelectForSingleReads(int dut)
{
    // The socket number takes bits 8 and 9, so socket 2 gives 0x200 here. ReadCycle picks its word
    // by these bits.
    Poke(kSocketControl, (m_fpga[kSocketControl] & ~(3u << kReadDutShift)) | dut << kReadDutShift);
    m_fpga[kMode] |= kSingleSocketMode;
}

void Board::AssignLatchPins(PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_aleBit = LatchBit(ale);
    m_cleBit = LatchBit(cle);
}

void Board::UpdateSockets()
{
    m_bus.SetActiveDuts(m_fpga[kSocketControl] >> kDutMaskShift & kAllDuts);
    // The chip enables in the control register count in legacy mode alone; otherwise the bus is
    // told that there are none.
    if (m_fpga[kBusMode] & kLegacyBus)
        m_bus.SetLegacyChipEnables(m_fpga[kControl] & kLegacyChipEnables);
    else
        m_bus.SetLegacyChipEnables(std::nullopt);
}

Time Board::Now() const
{
    // For an attached board the live count is in `ways`, and m_accessCount is out of date.
    return m_waited + (attached == this ? ways.accesses : m_accessCount) * kAccessTime;
}

Effort Board::EffortSoFar() const
{
    return {attached == this ? ways.accesses : m_accessCount, m_enginePolls, Now()};
}

u64 Board::DeviceCycles() const
{
    u64 pending = 0;
    // Bytes of an open burst are not yet in the bus's count. They are added here rather than
    // settled, as this method is const. On a 16-bit bus, 10 pending bytes are 5 cycles.
    if (attached == this && ways.write)
        pending += static_cast<u64>(ways.write - m_burst.data());
    if (attached == this && ways.read)
        pending += static_cast<u64>(ways.read - ways.readStart);
    return m_bus.DeviceCycles() + pending / m_bus.WordBytes();
}

u32 Board::Peek(BoardAddress address)
{
    CloseShortWays();
    // Unlike Read, this costs no simulated time and does not show stuck bits.
    return Fetch(address);
}

void Board::Poke(BoardAddress address, u32 value)
{
    CloseShortWays();
    Store(address, value);
}

void Board::StickBits(BoardAddress address, u32 bits, u32 value)
{
    m_stuck[address] = {bits, value};
    // The short way would return the word as stored, so the watch forces reads through Read, where
    // stuck bits are applied.
    if (InRam(address))
        m_fpga.SetWatch(address, 4, Fpga::kObserved, true);
    Attach();
}

void Board::TraceCycles(bool on)
{
    Sockets().tracing = on;
    // Switching off keeps the trace, so that it can still be examined.
    if (on)
        m_bus.trace.clear();
}

void Board::TraceAccesses(bool on)
{
    m_tracingAccesses = on;
    if (on)
        m_accesses.clear();
    // Rebuilds `ways`, whose RAM size depends on the flag just set.
    Attach();
}

bool Board::SetInterruptsMasked(bool masked)
{
    return std::exchange(m_bus.interruptsMasked, masked);
}

u32 Board::Read(BoardAddress address, u32 bits)
{
    CloseShortWays();
    ++ways.accesses;
    // Counts reads of one address in a row. Accesses by a short way do not pass here and so do not
    // break the run.
    m_repeats = address == m_lastAddress && !m_lastWasWrite ? m_repeats + 1 : 1;
    m_lastAddress = address;
    m_lastWasWrite = false;

    u32 value = 0;
    if (address == map::kGangPort || address == map::kSinglePort) {
        // Block RAM that this build lacks reads as 0.
        value = ReadCycle(address);
    } else if (!InRam(address) || MayTouchRam(address)) {
        // Must come before the fetch, which then sees the register at the time the wait is over.
        if (address == map::kEngineControl || address == map::kStorageControl)
            SkipPolls(address, address == map::kEngineControl ? m_engine.IdleAt() : m_storage.IdleAt());
        value = Fetch(address);
    }
    // Applied last, over whatever the source gave: with bits 0x3 stuck at 0x1, a value of 0xFE
    // reads as 0xFD.
    if (const auto stuck = m_stuck.find(address); stuck != m_stuck.end())
        value = (value & ~stuck->second.bits) | (stuck->second.value & stuck->second.bits);
    if (bits == 16)
        value &= 0xFFFF;
    // Takes effect only if SkipPolls has just set steadyAddress; later polls are then answered
    // with this value.
    ways.steadyValue = value;
    if (m_tracingAccesses)
        m_accesses.push_back({false, bits, address, value});
    return value;
}

/// Counts the polls that a wait would take instead of having them made. After that the register is at rest.
void Board::SkipPolls(BoardAddress address, Time idleAt)
{
    // One or two reads in a row are taken as ordinary ones and cost just their own time.
    if (m_repeats < kPollsThatWait)
        return;
    // Rounds up, so that a remaining wait of two and a half access times counts as 3 polls. A unit
    // already idle adds none.
    const u64 polls = idleAt > Now() ? (idleAt - Now() + kAccessTime - 1) / kAccessTime : 0;
    ways.accesses += polls;
    m_enginePolls += polls;
    // With tracing on, further polls must keep coming the long way to be recorded.
    if (!m_tracingAccesses)
        ways.steadyAddress = address;
}

void Board::Write(BoardAddress address, u32 bits, u32 value)
{
    CloseShortWays();
    ++ways.accesses;
    m_repeats = address == m_lastAddress && m_lastWasWrite ? m_repeats + 1 : 1;
    m_lastAddress = address;
    m_lastWasWrite = true;
    if (m_tracingAccesses)
        m_accesses.push_back({true, bits, address, value});

    if (address == map::kGangPort)
        return WriteCycle(static_cast<u16>(value));
    if (InRam(address) && !MayTouchRam(address))
        return;
    // The violation is recorded, and the write still takes place.
    if (address == kSocketControl || (address == kControl && m_fpga[kBusMode] & kLegacyBus))
        RequireIdleEngine("the socket or latch control is written");
    // A 16-bit write replaces the low half: 0xABCD over 0x12340000 leaves 0x1234ABCD.
    Store(address, bits == 16 ? (Fetch(address) & 0xFFFF0000) | value : value);
}

bool Board::MayTouchRam(BoardAddress address)
{
    if (m_fpga.WatchOf(address) & Fpga::kAbsent) {
        m_fpga.violations.Add("this build has no block RAM at 0x%08X", address);
        return false;
    }
    // The engine's hold on its RAM is released late, at the first long access to RAM after it has
    // gone idle. A touch while it is busy is recorded but still allowed; absent RAM alone is
    // refused.
    if (!m_engine.IsBusy(Now()))
        m_engine.Release();
    else if (m_fpga.WatchOf(address) & Fpga::kInUse)
        m_fpga.violations.Add("block RAM at 0x%08X is touched while the page engine works from it", address);
    return true;
}

u32* Board::PlainRegister(BoardAddress address)
{
    if (address - map::kFpga < map::kRegisterBytes && address % 4 == 0)
        return &m_fpga[address];
    if (const auto found = m_memoryController.find(address); found != m_memoryController.end())
        return &found->second;
    // The null tells Fetch to read 0 and Store to drop the value.
    m_fpga.violations.Add("there is no register at 0x%08X", address);
    return nullptr;
}

u32 Board::Fetch(BoardAddress address)
{
    switch (address) {
    case map::Register(RegisterId::DutReadBack, 0):
    case map::Register(RegisterId::DutReadBack, 1):
    case map::Register(RegisterId::DutReadBack, 2):
    case map::Register(RegisterId::DutReadBack, 3):
        return m_bus.LastRead()[(address - map::Register(RegisterId::DutReadBack)) / 4];
    case map::kEngineControl:
        return m_engine.Control(Now());
    case map::kEngineResult:
        return m_engine.Mismatches(Now());
    case map::kEngineBitErrors:
        return m_engine.BitErrors(Now());
    case map::kStorageControl:
        return m_storage.Control(Now());
    case map::kTimer:
        // The timer has 16 bits and wraps: at 70000 microseconds it reads 4464.
        return static_cast<u16>(Now() / kMicrosecond);
    }
    if (InRam(address))
        return LoadWord(m_fpga.Ram(address, 4).data());
    const u32* plain = PlainRegister(address);
    return plain ? *plain : 0;
}

void Board::Store(BoardAddress address, u32 value)
{
    if (InRam(address))
        return StoreWord(m_fpga.Ram(address, 4).data(), value);
    // Stored before the switch, because UpdateSockets reads the new value back from m_fpga.
    if (u32* plain = PlainRegister(address))
        *plain = value;
    switch (address) {
    case kControl:
    case kSocketControl:
    case kBusMode:
        return UpdateSockets();
    case map::kEngineControl:
        return m_engine.SetControl(value, Now());
    case map::kStorageControl:
        return m_storage.SetControl(value, Now());
    case map::kStorageAddress:
        return m_storage.SetAddress(value);
    }
}

bool Board::ChargesOnly()
{
    return m_fpga[kPinControl8] & kChargeDataPins;
}

void Board::WriteCycle(u16 value)
{
    if (ChargesOnly())
        return m_bus.Charge(value);
    RequireIdleEngine("a direct write cycle");
    const bool command = m_fpga[kControl] & m_cleBit;
    const bool address = m_fpga[kControl] & m_aleBit;
    if (command && address)
        return m_fpga.violations.Add("a write cycle with both latches enabled");
    if (m_engine.OwnsPins()) {
        // A data cycle of 0xFF passes without a violation here, but no direct cycle reaches the
        // devices while the engine has the pins.
        if (command || address || value != 0xFF)
            m_fpga.violations.Add("direct cycle 0x%02X while the switch masks give the pins to the engine", value);
        return;
    }

    PerDut<u16> values;
    // In this mode the sockets take their words from their own data registers, and the value
    // written to the port is ignored.
    const bool perSocket = m_fpga[map::Register(RegisterId::DutSelect)] == 0xFFFF;
    for (int dut : kDuts)
        values[dut] = perSocket ? static_cast<u16>(m_fpga[map::Register(RegisterId::DutData, dut)]) : value;
    m_bus.Send(command ? BusCycle::Command : address ? BusCycle::Address : BusCycle::Write, values, Now());

    // A burst opens from the second data write in a row. Commands, addresses and per-socket data
    // need the full path for their cycles, as does a watched port.
    if (m_repeats < 2 || command || address || perSocket || IsWatched(map::kGangPort))
        return;
    if (const std::size_t room = m_bus.CommonRoom()) {
        // Resized before its address is taken, since growth may move the buffer.
        m_burst.resize(room);
        ways.write = m_burst.data();
        ways.writeEnd = ways.write + room;
    }
}

u8 Board::Mismatches(const PerDut<u16>& words)
{
    const bool ownData = m_fpga[kBusMode] & kCompareWithOwnData;
    u8 duts = 0;
    for (int dut : kDuts) {
        const u32 expected = m_fpga[ownData ? map::Register(RegisterId::DutData, dut) : map::kCompareData];
        // Bits set in the mask are left out: 0x00FE against 0x00FF differs under mask 0xFF00, but
        // agrees under 0xFF01.
        if (static_cast<u16>((words[dut] ^ expected) & ~m_fpga[map::kCompareMask]))
            duts |= DutBit(dut);
    }
    return duts & m_bus.ActiveDuts();
}

u16 Board::ReadCycle(BoardAddress port)
{
    if (ChargesOnly())
        return 0;
    RequireIdleEngine("a direct read cycle");
    // The processor's strobes do not get through to pins that the engine has.
    const bool reaches = !m_engine.OwnsPins();
    // With the pins taken, the last words are seen again and the devices' output does not advance.
    const PerDut<u16>& words = reaches ? m_bus.Read(Now()) : m_bus.LastRead();
    const int single = m_fpga[kSocketControl] >> kReadDutShift & 3;

    // A short way has one compare value and one stream of output. Comparing against per-socket
    // data, or reading a socket that is not selected, therefore stays on the long way.
    const bool plain = port == map::kGangPort ? !(m_fpga[kBusMode] & kCompareWithOwnData) : !!m_bus.Selected(single);
    if (m_repeats >= 2 && reaches && plain && !IsWatched(port)) {
        const std::span<const u8> output = m_bus.CommonOutput(Now());
        ways.readPort = port;
        ways.readStart = ways.read = output.data();
        ways.readEnd = output.data() + output.size();
        // A copy is enough, because a write to the mask register goes the long way and closes the
        // burst.
        ways.comparedBits = static_cast<u16>(~m_fpga[map::kCompareMask]);
        ways.duts = m_bus.ActiveDuts();
    }
    return port == map::kGangPort ? Mismatches(words) : words[single];
}

} // namespace sim

namespace platform {

using sim::ways;

u16 Read16(BoardAddress address)
{
    const u8* at = ways.read;
    // With no burst open both pointers are null, so this one test also covers the closed state.
    if (at == ways.readEnd || address != ways.readPort) [[unlikely]]
        return static_cast<u16>(sim::ReadTheLongWay(address, 16));
    ++ways.accesses;
    u16 word = *at++;
    // On a 16-bit bus the high byte comes first, in the same order as Write16 stores it.
    if (ways.wide)
        word = word << 8 | *at++;
    ways.read = at;
    if (address == sim::map::kSinglePort)
        return word;
    // The compare value is read through its pointer, as it may change between two reads of the
    // same burst.
    return (word ^ *ways.compareValue) & ways.comparedBits ? ways.duts : 0;
}

void Write16(BoardAddress address, u16 value)
{
    u8* at = ways.write;
    // Leaves an open read burst alone, so that a verify loop can alternate between setting the
    // expected word and reading the port.
    if (address == ways.compareAddress) {
        ++ways.accesses;
        *ways.compareValue = value;
    } else if (address == sim::map::kGangPort && at != ways.writeEnd) {
        ++ways.accesses;
        if (ways.wide)
            *at++ = static_cast<u8>(value >> 8);
        *at++ = static_cast<u8>(value);
        ways.write = at;
    } else {
        sim::WriteTheLongWay(address, value, 16);
    }
}

u32 Read32(BoardAddress address)
{
    const u32 offset = address - sim::map::kBlockRam;
    // A register at rest and unwatched block RAM are answered here; anything else may change the
    // board's state and goes the long way.
    if (address != ways.steadyAddress && !ways.ReachesRam(offset))
        return sim::ReadTheLongWay(address, 32);
    ++ways.accesses;
    return address == ways.steadyAddress ? ways.steadyValue : sim::LoadWord(ways.ram + offset);
}

void Write32(BoardAddress address, u32 value)
{
    const u32 offset = address - sim::map::kBlockRam;
    if (!ways.ReachesRam(offset)) [[unlikely]]
        return sim::WriteTheLongWay(address, value, 32);
    ++ways.accesses;
    sim::StoreWord(ways.ram + offset, value);
}

u32 ReadImmr()
{
    // The low half holds the part and mask numbers.
    return sim::map::kImmr | 0x0502;
}

u32 ReadPvr()
{
    return sim::Board::Attached().processorVersion;
}

u32 MaskInterrupts()
{
    // Answers the former state for RestoreInterrupts, so that an inner pair of calls leaves
    // interrupts masked for the outer one.
    return sim::Board::Attached().SetInterruptsMasked(true);
}

void RestoreInterrupts(u32 state)
{
    sim::Board::Attached().SetInterruptsMasked(state != 0);
}

void FlushCacheLine(u32 address)
{
    sim::Board::Attached().flushedLines.push_back(address);
}

void Spin(u32 rounds)
{
    // Moves simulated time on without counting an access.
    sim::Board::Attached().Wait(rounds * sim::kSpinTime);
}

} // namespace platform
