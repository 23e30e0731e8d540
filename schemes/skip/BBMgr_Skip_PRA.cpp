#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Skips bad blocks, and takes only as many image blocks as the private area has. Bad blocks push the last of them out
/// of the area.
class BBMgr_Skip_PRA : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    void Initialize() override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_PrivateAreaBlocks); }

private:
    u32 m_PrivateAreaBlocks = 33;
};

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BBMgr_Skip::Initialize();
    RequireLargePage(m_spare_size);
    constexpr const char* kName = "Blocks of Private Area";
    m_PrivateAreaBlocks = NotAbove(kName, RequiredFeature(*m_prog_api_p, kName), m_dev_blocks - m_blk_bad_max);
    dbgprintf("Blocks of Private Area=#%d\n", m_PrivateAreaBlocks);
}

} // namespace

BB_SCHEME(BBMgr_Skip_PRA, 0x6B, "Skip Bad Blocks within PrivateArea");
