#include "schemes/skip/ZoneScheme.h"

namespace {

/// Zones with logical block 0 as an extra block in zone 0, and a fixed limit of bad blocks in each.
class BBMgr_1000_Logical_Block_Skip : public ZoneScheme {
public:
    explicit BBMgr_1000_Logical_Block_Skip(const BB_SCHEME_PARAMS& params) : ZoneScheme(params, /*leadingBlocks*/ 1)
    {
        MoveMarkOnRequest(kMovedMarkOffset);
    }
    ~BBMgr_1000_Logical_Block_Skip() override { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

private:
    static constexpr u32 kMovedMarkOffset = 53;
    static constexpr u32 kMaxBadBlocksOfZone = 22;

    u32 MaxBadBlocksOfZone(u32) override { return kMaxBadBlocksOfZone; }
};

} // namespace

BB_SCHEME(BBMgr_1000_Logical_Block_Skip, 0x15, "1000 Logical Block Skip");
