#include "bbm/BBMgr_Skip.h"

namespace {

/// Programs block 0, and the last block if the user has it selected. No room is left for bad blocks: a single one
/// pushes the last block out of the device.
class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
    {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

    void Initialize() override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
};

void BBMgr_Block0OnlyType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BBMgr_Skip::Initialize();
    SelectBlock(0, true);
    SelectBlocks(1, m_dev_blocks - 1, false);
    CommitSelection();
}

} // namespace

BB_SCHEME(BBMgr_Block0OnlyType, 0xD1, "Block 0 Only");
