#pragma once

#include "sim/MassStorage.h"
#include "sim/SocketBus.h"

namespace sim {

/// The page state machine. It makes all bus cycles of a page at its start, each with the time at which it is due, and
/// then stays busy, and keeps its results to itself, until the clock has caught up.
class PageEngine {
public:
    PageEngine(Fpga& fpga, SocketBus& bus, MassStorage& storage) : m_fpga(fpga), m_bus(bus), m_storage(storage) {}

    u32 Control(Time now) const;
    void SetControl(u32 value, Time now);
    u32 Mismatches(Time now) const;
    u32 BitErrors(Time now) const { return IsBusy(now) ? 0 : m_bitErrors; }

    bool IsBusy(Time now) const { return now < m_idleAt; }
    Time IdleAt() const { return m_idleAt; }
    /// The switch masks give the pins to the engine.
    bool OwnsPins() const { return m_fpga[map::kSwitchMask1] && m_fpga[map::kSwitchMask2]; }
    /// Lets go of the buffer and the address set of the last page.
    void Release();

private:
    void Start(bool write, Time now);
    std::span<const u8> PageData(bool second, u32 bytes, Time now);
    void Hold(BoardAddress address, u32 bytes);
    void Program(BoardAddress addressSet, std::span<const u8> data);
    PerDut<u32> Compare(BoardAddress addressSet, std::span<const u8> expected);
    void SendCommand(u8 command);
    void SendAddress(BoardAddress addressSet);
    void AwaitReady();
    Time NextCycle() { return m_idleAt += kEngineCycleTime; }

    Fpga& m_fpga;
    SocketBus& m_bus;
    MassStorage& m_storage;
    u32 m_control = 0;
    Time m_idleAt = 0;
    u8 m_timedOut = 0;
    u8 m_mismatches = 0;
    u32 m_bitErrors = 0;
    std::vector<std::pair<BoardAddress, u32>> m_held;
};

} // namespace sim
