#include "schemes/skip/ZoneScheme.h"

namespace {

/// Zones that count from logical block 0. A zone may have as many bad blocks as leave room for its share of the image.
class BBMgr_2_1000_LogBlock_Skip : public ZoneScheme {
public:
    explicit BBMgr_2_1000_LogBlock_Skip(const BB_SCHEME_PARAMS& params) : ZoneScheme(params, /*leadingBlocks*/ 0) {}
    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

private:
    u32 MaxBadBlocksOfZone(u32 zone) override
    {
        const u32 first = zone * kLogicalZoneBlocks;
        const u32 used = std::clamp(NumBlocksProgGet(), first, first + kLogicalZoneBlocks) - first;
        return kZoneBlocks - used;
    }
};

} // namespace

BB_SCHEME(BBMgr_2_1000_LogBlock_Skip, 0x36, "1000 Logical Block Skip 2.0");
