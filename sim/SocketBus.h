#pragma once

#include "sim/NandDevice.h"

namespace sim {

/// One cycle on the bus that the four sockets share.
struct BusCycle {
    enum Kind { Command, Address, Write, Read };

    Kind kind;
    u8 dutMask;         ///< the DUTs that took it: switched on, powered and with a chip enable low
    PerDut<u16> values; ///< what each was sent, or delivered
    bool interruptsMasked;
    bool byEngine;
};

/// The four sockets: their devices, supplies and pins, and the cycles that reach them.
class SocketBus {
public:
    explicit SocketBus(u32 busBits) : m_wordBytes(busBits / 8) {}

    /// NULL empties the socket.
    void Insert(int dut, std::shared_ptr<NandDevice> device);
    NandDevice* Device(int dut) const { return m_devices[dut].get(); }
    u32 WordBytes() const { return m_wordBytes; }

    void SetPower(bool on);
    bool IsPowered() const { return m_powered; }
    void SetActiveDuts(u8 dutMask);
    u8 ActiveDuts() const { return m_activeDuts; }
    void SetPin(PIN_NAME_E pin, PIN_LEVEL_E level);
    /// A pin that was never driven is high.
    PIN_LEVEL_E Pin(PIN_NAME_E pin) const;
    /// On the legacy bus pin 8 has a level for each DUT, a set bit being high. None: it is a pin like the others.
    void SetLegacyChipEnables(std::optional<u8> levels);

    /// The die that takes the DUT's cycles, or NULL.
    Die* Selected(int dut) const { return m_selected[dut]; }
    u8 SelectedDuts() const { return m_selectedDuts; }

    /// A command, address or write cycle.
    void Send(BusCycle::Kind kind, const PerDut<u16>& values, Time now);
    void Send(BusCycle::Kind kind, u16 value, Time now) { Send(kind, {value, value, value, value}, now); }
    /// A read cycle. Where no device drives the data pins, they keep the value that was last put on them.
    const PerDut<u16>& Read(Time now);
    const PerDut<u16>& LastRead() const { return m_lastRead; }
    void Charge(u16 value) { m_charge = value; }

    // Many data cycles at once. None of this is on offer while cycles are traced.

    /// How many bytes all selected dies take.
    std::size_t CommonRoom() const;
    void WriteAll(std::span<const u8> bytes);
    /// The bytes that all active DUTs are about to deliver alike.
    std::span<const u8> CommonOutput(Time now) const;
    /// Takes the start of CommonOutput as read.
    void SkipAll(std::span<const u8> bytes);

    u16 WordAt(const u8* bytes) const { return m_wordBytes == 2 ? bytes[0] << 8 | bytes[1] : bytes[0]; }

    /// The cycles so far that reached a device, in any socket: commands, addresses and data.
    u64 DeviceCycles() const { return m_deviceCycles; }

    bool tracing = false;
    bool interruptsMasked = false;
    bool engineDrives = false;
    std::vector<BusCycle> trace;

private:
    void Select();
    void Record(BusCycle::Kind kind, const PerDut<u16>& values);

    u32 m_wordBytes;
    PerDut<std::shared_ptr<NandDevice>> m_devices;
    bool m_powered = false;
    u8 m_activeDuts = 0;
    std::map<PIN_NAME_E, PIN_LEVEL_E> m_pins;
    std::optional<u8> m_legacyChipEnables;
    PerDut<Die*> m_selected = {};
    u8 m_selectedDuts = 0;
    PerDut<u16> m_lastRead = {};
    u16 m_charge = 0;
    u64 m_deviceCycles = 0;
};

} // namespace sim
