#pragma once

#include "sim/Fpga.h"
#include "sim/Time.h"

namespace sim {

/// The engine that loads the host's image, sector by sector, into the ring of the streaming page RAM.
class MassStorage {
public:
    static constexpr u32 kSectorBytes = 512;
    /// What the ring holds of the stream when a pass starts.
    static constexpr u32 kPreloadBytes = 0x2000;
    /// Fills the target with the bytes at a position of the stream.
    using Source = std::function<void(u64 position, std::span<u8> target)>;

    explicit MassStorage(Fpga& fpga) : m_fpga(fpga) {}

    /// The host's part: starts a stream at `position`, in the first or second of its buffers.
    void Open(Source source, u64 position, bool secondBuffer);
    /// From now on the control register shows these bits too: an error flag, or busy for ever.
    void Jam(u32 bits) { m_jammed = bits; }

    u32 Control(Time now) const;
    void SetControl(u32 value, Time now);
    void SetAddress(u32 value);
    Time IdleAt() const { return m_idleAt; }
    /// The multiplexer gives the page engine the block RAM.
    bool FeedsEngine() const;

    /// The next page of the stream, which stands at `address` in the ring. A violation unless it is there by now.
    std::span<const u8> Take(u32 address, u32 bytes, Time now);

private:
    void Load(u32 bytes);

    Fpga& m_fpga;
    Source m_source;
    u64 m_position = 0;
    u32 m_control = 0;
    u32 m_jammed = 0;
    bool m_secondBuffer = false;
    Time m_idleAt = 0;
    u32 m_loadAddress = 0;
    // Ring addresses that count on instead of wrapping
    u64 m_taken = 0;     ///< the end of the last page taken
    u64 m_arrived = 0;   ///< the end of the data, without the last load
    u64 m_requested = 0; ///< and with it
    std::vector<u8> m_page;
};

} // namespace sim
