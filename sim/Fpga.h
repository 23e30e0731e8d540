#pragma once

#include "sim/BoardMap.h"
#include "sim/JobDescription.h"
#include "sim/Violations.h"

#include <span>

namespace sim {

/// What the parts of the FPGA share: its plain registers and its block RAM.
class Fpga {
public:
    /// Block RAM is watched in granules of this size.
    static constexpr u32 kGranule = map::kAddressSetBytes;
    /// Why an access to a granule needs a closer look.
    enum Watch : u8 { kAbsent = 1, kInUse = 2, kObserved = 4 };

    explicit Fpga(Controller build);

    bool IsStreamingBuild() const { return m_build.version == kStreaming.version; }
    bool HasEngine() const { return m_build.version >= 0xF110 && m_build.version <= kStreaming.version; }
    u32 PageBufferBytes() const;
    BoardAddress PageBuffer(bool second) const;

    u32& operator[](BoardAddress address) { return m_registers[(address - map::kFpga) / 4]; }
    /// Big-endian words.
    std::span<u8> Ram(BoardAddress address, u32 bytes) { return {&m_ram[address - map::kBlockRam], bytes}; }
    u8& WatchOf(BoardAddress address) { return m_watches[(address - map::kBlockRam) / kGranule]; }
    void SetWatch(BoardAddress address, u32 bytes, Watch watch, bool on);

    Violations violations;

private:
    Controller m_build;
    std::array<u32, map::kRegisterBytes / 4> m_registers = {};
    std::vector<u8> m_ram;
    std::vector<u8> m_watches;
};

} // namespace sim
