/*
 * Picks for each socket the die that takes its cycles, and hands the bus's cycles on to these
 * dies. Changes to devices, supplies, pins or the active mask end in Select, which works the
 * choice out again; the transfers rely on that stored choice alone. Bulk transfers go in pairs,
 * CommonRoom before WriteAll and CommonOutput before SkipAll, and leave the same last word and
 * cycle count behind as single cycles would.
 */
#include "sim/SocketBus.h"

#include <algorithm>
#include <utility>

namespace sim {

void SocketBus::Insert(int dut, std::shared_ptr<NandDevice> device)
{
    if (device) {
        device->SetPower(false);
        // SetPin tells only the devices present at the change, so a newcomer has to be given the
        // pin's current level here.
        device->SetWriteProtected(Pin(PIN_WRITE_PROTECT) == PIN_LOW);
    }
    m_devices.at(dut) = std::move(device);
    // m_selected holds bare pointers into the devices, so it must be renewed before anything uses
    // a die of the old one.
    Select();
}

void SocketBus::SetPower(bool on)
{
    m_powered = on;
    for (const auto& device : m_devices)
        if (device)
            device->SetPower(on);
    Select();
}

void SocketBus::SetActiveDuts(u8 dutMask)
{
    if (std::exchange(m_activeDuts, dutMask) != dutMask)
        Select();
}

void SocketBus::SetPin(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    m_pins[pin] = level;
    for (const auto& device : m_devices)
        if (device && pin == PIN_WRITE_PROTECT)
            device->SetWriteProtected(level == PIN_LOW);
    Select();
}

PIN_LEVEL_E SocketBus::Pin(PIN_NAME_E pin) const
{
    const auto found = m_pins.find(pin);
    return found == m_pins.end() ? PIN_HIGH : found->second;
}

void SocketBus::SetLegacyChipEnables(std::optional<u8> levels)
{
    if (std::exchange(m_legacyChipEnables, levels) != levels)
        Select();
}

void SocketBus::Select()
{
    m_selected = {};
    m_selectedDuts = 0;
    for (int dut : kDuts) {
        if (!m_powered || !m_devices[dut] || !(m_activeDuts & DutBit(dut)))
            continue;
        for (Die& die : m_devices[dut]->Dies()) {
            const bool legacy = m_legacyChipEnables && die.ChipEnable() == PIN_LEGACY_CE;
            // A set bit means high, thus not enabled: with levels 0b1011 the DUT whose bit is
            // clear can keep its die on that pin, while the other three are passed over.
            if (legacy ? *m_legacyChipEnables & DutBit(dut) : Pin(die.ChipEnable()) != PIN_LOW)
                continue;
            if (m_selected[dut])
                m_devices[dut]->violations.Add("two dies are enabled at once");
            m_selected[dut] = &die;
            m_selectedDuts |= DutBit(dut);
        }
    }
}

void SocketBus::Record(BusCycle::Kind kind, const PerDut<u16>& values)
{
    if (tracing)
        trace.push_back({kind, m_selectedDuts, values, interruptsMasked, engineDrives});
}

void SocketBus::Send(BusCycle::Kind kind, const PerDut<u16>& values, Time now)
{
    Record(kind, values);
    // Commands and addresses charge the pins too, with the first DUT's value standing for all.
    Charge(values[0]);
    m_deviceCycles += m_selectedDuts != 0;
    for (int dut : kDuts) {
        Die* die = m_selected[dut];
        const u8 low = static_cast<u8>(values[dut]);
        if (die && kind == BusCycle::Command)
            die->Command(low, now);
        else if (die && kind == BusCycle::Address)
            die->Address(low, now);
        else if (die)
            die->Write(m_wordBytes == 2 ? values[dut] : low, now);
    }
}

const PerDut<u16>& SocketBus::Read(Time now)
{
    const u16 pins = m_wordBytes == 2 ? 0xFFFF : 0x00FF;
    for (int dut : kDuts)
        m_lastRead[dut] = (m_selected[dut] ? m_selected[dut]->Read(now) : m_charge) & pins;
    Record(BusCycle::Read, m_lastRead);
    m_deviceCycles += m_selectedDuts != 0;
    return m_lastRead;
}

std::size_t SocketBus::CommonRoom() const
{
    // WriteAll leaves no trace entries, so no room is offered while tracing.
    if (tracing || !m_selectedDuts)
        return 0;
    std::size_t room = SIZE_MAX;
    for (const Die* die : m_selected)
        if (die)
            room = std::min(room, die->Room());
    return room;
}

void SocketBus::WriteAll(std::span<const u8> bytes)
{
    if (bytes.empty())
        return;
    for (Die* die : m_selected)
        if (die)
            die->Write(bytes);
    Charge(WordAt(bytes.last(m_wordBytes).data()));
    m_deviceCycles += m_selectedDuts != 0 ? bytes.size() / m_wordBytes : 0;
}

std::span<const u8> SocketBus::CommonOutput(Time now) const
{
    // An active DUT without an enabled die would deliver the charge left on the pins, not die
    // output.
    if (tracing || m_selectedDuts != m_activeDuts)
        return {};
    std::span<const u8> common;
    for (const Die* die : m_selected) {
        if (!die)
            continue;
        const std::span<const u8> output = die->Output(now);
        if (common.empty())
            common = output;
        std::size_t alike = std::min(common.size(), output.size());
        if (output.data() != common.data() && !std::equal(common.data(), common.data() + alike, output.data()))
            alike = std::ranges::mismatch(common, output).in1 - common.begin();
        // Rounded down to whole words: 7 equal bytes on a 16-bit bus leave 6.
        common = common.first(alike - alike % m_wordBytes);
        if (common.empty())
            break;
    }
    return common;
}

void SocketBus::SkipAll(std::span<const u8> bytes)
{
    if (bytes.empty())
        return;
    for (int dut : kDuts) {
        if (m_selected[dut]) {
            // Keeps LastRead as the final single Read would have left it.
            m_lastRead[dut] = WordAt(bytes.last(m_wordBytes).data());
            m_selected[dut]->Skip(bytes.size());
        }
    }
    m_deviceCycles += m_selectedDuts != 0 ? bytes.size() / m_wordBytes : 0;
}

} // namespace sim
