/*
 * Lays out the FPGA's block RAM for the chosen build: the constructor starts with each granule
 * marked absent, then takes that mark off the areas that this build has, as the page-buffer
 * functions report them.
 */
#include "sim/Fpga.h"

namespace sim {
namespace {

/// Older accelerated builds split their one buffer in two.
constexpr u8 kFirstRevisionWithTwoBuffers = 4;

} // namespace

Fpga::Fpga(Controller build)
    : m_build(build), m_ram(map::kBlockRamBytes), m_watches(map::kBlockRamBytes / kGranule, kAbsent)
{
    (*this)[map::Register(RegisterId::Version)] = u32{build.revision} << 24 | build.version;
    SetWatch(map::kStreamRam, map::kStreamRamBytes, kAbsent, false);
    if (!HasEngine())
        return;
    SetWatch(map::kAddressRam, 2 * map::kAddressSetBytes, kAbsent, false);
    for (bool second : {false, true})
        SetWatch(PageBuffer(second), PageBufferBytes(), kAbsent, false);
}

u32 Fpga::PageBufferBytes() const
{
    if (IsStreamingBuild())
        return map::kStreamRamBytes / 2;
    return m_build.revision >= kFirstRevisionWithTwoBuffers ? 0x2000 : 0x1000;
}

BoardAddress Fpga::PageBuffer(bool second) const
{
    if (!IsStreamingBuild() && second && m_build.revision >= kFirstRevisionWithTwoBuffers)
        return map::kSecondBuffer;
    // In an accelerated build of revision 3 the second buffer lies 0x1000 behind kBlockRam, in a
    // streaming build 0x2400 behind kStreamingBuffers.
    return (IsStreamingBuild() ? map::kStreamingBuffers : map::kBlockRam) + (second ? PageBufferBytes() : 0);
}

void Fpga::SetWatch(BoardAddress address, u32 bytes, Watch watch, bool on)
{
    // Granules that the range only touches count whole: 0x20 bytes from kAddressRam + 0x10 cover
    // two.
    for (BoardAddress at = address - address % kGranule; at < address + bytes; at += kGranule)
        WatchOf(at) = on ? WatchOf(at) | watch : WatchOf(at) & ~watch;
}

} // namespace sim
