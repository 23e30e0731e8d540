#pragma once

#include "sim/JobReport.h"
#include "sim/PageEngine.h"

namespace sim {

/// One access of the processor to the board.
struct Access {
    bool write;
    u32 bits;
    BoardAddress address;
    u32 value;
    bool operator==(const Access&) const = default;
};

/// The controller board: the processor's registers, the FPGA, the sockets and the virtual clock. The functions of
/// platform/Board.h reach the board that was made, or attached, last. sim/BoardMap.h has the addresses.
class Board {
public:
    explicit Board(Controller controller = kAccelerated, u32 busBits = 8);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    ~Board();

    void Attach();
    /// Throws std::logic_error when there is none.
    static Board& Attached();

    // What the host does

    /// The sockets, for their devices, power and pins.
    SocketBus& Sockets();
    MassStorage& Storage() { return m_storage; }
    /// Switches sockets on and off: the DUT mask of the socket control register.
    void SetActiveDuts(u8 dutMask);
    u8 ActiveDuts() const { return m_bus.ActiveDuts(); }
    void SelectForSingleReads(int dut);
    /// Says which bits of the control register latch addresses and commands; at first those of a legacy adapter.
    void AssignLatchPins(PIN_NAME_E ale, PIN_NAME_E cle);
    /// A violation if the page engine is at work.
    void RequireIdleEngine(const char* what);

    Time Now() const;
    void Wait(Time span) { m_waited += span; }
    Effort EffortSoFar() const;
    /// The bus cycles so far that reached a device, in any socket, also those that a short way has not passed on yet.
    u64 DeviceCycles() const;

    // For tests

    /// A register or a word of block RAM, without an access being counted, traced or timed.
    u32 Peek(BoardAddress address);
    void Poke(BoardAddress address, u32 value);
    /// From now on these bits of a register, or of a word of block RAM, read as they are in `value`.
    void StickBits(BoardAddress address, u32 bits, u32 value);

    /// Starts afresh, or stops, recording every bus cycle.
    void TraceCycles(bool on = true);
    const std::vector<BusCycle>& Cycles() const { return m_bus.trace; }
    /// Likewise every access. The self-test of an accelerated build makes nine million.
    void TraceAccesses(bool on = true);
    const std::vector<Access>& Accesses() const { return m_accesses; }

    bool InterruptsMasked() const { return m_bus.interruptsMasked; }
    /// The board's own; each device keeps its own too.
    Violations& Misuse() { return m_fpga.violations; }

    u32 processorVersion = 0x0050'0000;
    std::vector<u32> flushedLines;

    // The long way of platform/Board.h, for the accesses that have no short one

    u32 Read(BoardAddress address, u32 bits);
    void Write(BoardAddress address, u32 bits, u32 value);
    bool SetInterruptsMasked(bool masked);

private:
    void Detach();
    void CloseShortWays();
    void UpdateSockets();
    u32 Fetch(BoardAddress address);
    void Store(BoardAddress address, u32 value);
    u32* PlainRegister(BoardAddress address);
    bool MayTouchRam(BoardAddress address);
    void SkipPolls(BoardAddress address, Time idleAt);
    void WriteCycle(u16 value);
    u16 ReadCycle(BoardAddress port);
    u8 Mismatches(const PerDut<u16>& words);
    bool ChargesOnly();
    bool IsWatched(BoardAddress address) const { return m_tracingAccesses || m_stuck.contains(address); }

    struct StuckBits {
        u32 bits, value;
    };

    Fpga m_fpga;
    SocketBus m_bus;
    MassStorage m_storage{m_fpga};
    PageEngine m_engine{m_fpga, m_bus, m_storage};
    std::map<BoardAddress, u32> m_memoryController;
    std::map<BoardAddress, StuckBits> m_stuck;
    u32 m_aleBit = 0x20;
    u32 m_cleBit = 0x10;

    u64 m_accessCount = 0; ///< while it is not attached
    u64 m_enginePolls = 0;
    Time m_waited = 0;
    bool m_tracingAccesses = false;
    std::vector<Access> m_accesses;

    BoardAddress m_lastAddress = 0;
    u32 m_repeats = 0; ///< accesses in a row, of one kind, that went the long way to m_lastAddress
    bool m_lastWasWrite = false;
    std::vector<u8> m_burst;
};

} // namespace sim
