#include "schemes/partition/BBMgr_QualcommEFS.h"

/// The blocks between the two areas follow the boot code for as long as they stay below the file system, whose first
/// block may be bad.
class BBMgr_QualcommSkipEFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_QualcommSkipEFS() override { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

private:
    int CheckSocket(int dut) const override { return CheckPadding(dut); }
    u32 PlaceGapBlock(u32 logical, GoodBlockWalk& good) const override;
};

u32 BBMgr_QualcommSkipEFS::PlaceGapBlock(u32 logical, GoodBlockWalk& good) const
{
    if (const u32 physical = good.Take(); physical < m_DeviceFSStart)
        return physical;
    SelectBlock(logical, false, BlockMap::Erase);
    return kUnmapped;
}

BB_SCHEME(BBMgr_QualcommSkipEFS, 0x2B, "Qualcomm MSM EFS Skip");
