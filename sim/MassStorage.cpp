/*
 * Simulates the loading of a stream into a ring of page RAM and checks that the module keeps pace
 * with it. Data is copied as soon as a load starts, but counts as arrived only once m_idleAt has
 * passed. Take holds each page against running counters and records a violation for one that is
 * too early or already taken.
 */
#include "sim/MassStorage.h"

#include <algorithm>

namespace sim {
namespace {

// The control register
constexpr u32 kBusy = 1u << 10;
constexpr u32 kErrors = 7u << 11;
constexpr u32 kSecondBuffer = 1u << 14;
constexpr u32 kStartLoad = 1u << 17;
constexpr u32 kWrap = 1u << 23;
constexpr u32 kSectorsShift = 24, kSectorsMask = 0x3F;
constexpr u32 kMultiplexerShift = 30, kMultiplexerEngine = 2;

constexpr u32 kRing = map::kStreamRamBytes;

} // namespace

void MassStorage::Open(Source source, u64 position, bool secondBuffer)
{
    m_source = std::move(source);
    m_position = position;
    m_secondBuffer = secondBuffer;
    m_loadAddress = secondBuffer ? kPreloadBytes : 0;
    m_taken = m_requested = m_loadAddress;
    Load(kPreloadBytes);
    m_arrived = m_requested;
    // Where the next load goes is for the module to say.
    m_loadAddress = 0;
}

u32 MassStorage::Control(Time now) const
{
    return m_control | m_jammed | (now < m_idleAt ? kBusy : 0) | (m_secondBuffer ? kSecondBuffer : 0);
}

void MassStorage::SetControl(u32 value, Time now)
{
    m_control = value & ~(kBusy | kErrors | kSecondBuffer | kStartLoad);
    if (!(value & kStartLoad))
        return;
    if (now < m_idleAt)
        return m_fpga.violations.Add("a mass-storage load is started while another runs");
    const u32 sectors = (value >> kSectorsShift & kSectorsMask) + 1;
    // Only reported: Load wraps round the end of the ring all the same.
    if (!(value & kWrap) && m_loadAddress + sectors * kSectorBytes > kRing)
        m_fpga.violations.Add("a mass-storage load runs off the end of the page RAM");
    m_secondBuffer = value & kSecondBuffer;
    // Reached only when the last load is over, so all that was requested before it has arrived.
    m_arrived = m_requested;
    Load(sectors * kSectorBytes);
    m_idleAt = now + sectors * kSectorLoadTime;
}

void MassStorage::SetAddress(u32 value)
{
    m_loadAddress = value / 2 % kRing;
}

bool MassStorage::FeedsEngine() const
{
    return m_control >> kMultiplexerShift == kMultiplexerEngine;
}

void MassStorage::Load(u32 bytes)
{
    // The counter grows wherever the load goes, so Take's arithmetic needs loads that follow on
    // from each other in the ring.
    m_requested += bytes;
    while (bytes > 0) {
        const u32 piece = std::min(bytes, kRing - m_loadAddress);
        if (m_source)
            m_source(m_position, m_fpga.Ram(map::kStreamRam + m_loadAddress, piece));
        m_position += piece;
        m_loadAddress = (m_loadAddress + piece) % kRing;
        bytes -= piece;
    }
}

// In a ring of 0x4000 bytes with m_requested at 0x6000, address 0x1000 gives start 0x5000, the
// newest count that falls on that address. The result points into the RAM or, for a page that
// wraps, into m_page, which the next such page overwrites.
std::span<const u8> MassStorage::Take(u32 address, u32 bytes, Time now)
{
    address %= kRing;
    bytes = std::min(bytes, kRing);
    // What stands at the address is the last data that was loaded there; it is stale if it has been taken before.
    const u64 start = m_requested > address ? m_requested - 1 - (m_requested - 1 - address) % kRing : address;
    if (start < m_taken || start + bytes > (now < m_idleAt ? m_arrived : m_requested))
        m_fpga.violations.Add("the page at 0x%X of the page RAM is streamed before it is loaded", address);
    m_taken = start + bytes;

    const std::span<const u8> ring = m_fpga.Ram(map::kStreamRam, kRing);
    if (address + bytes <= kRing)
        return ring.subspan(address, bytes);
    m_page.assign(ring.begin() + address, ring.end());
    m_page.insert(m_page.end(), ring.begin(), ring.begin() + (address + bytes - kRing));
    return m_page;
}

} // namespace sim
