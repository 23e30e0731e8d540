#include "schemes/skip/ModeTableScheme.h"

namespace {

/// The table's count is two bytes. The last logical block is always selected, be it the table or not.
class BBMgr_MODE5 : public ModeTableScheme {
public:
    explicit BBMgr_MODE5(const BB_SCHEME_PARAMS& params) : ModeTableScheme(params, "NAND002GMODE5", /*countBytes*/ 2) {}
    ~BBMgr_MODE5() override { dbgprintf("BBMgr_MODE5: dtor\n"); }

    void Initialize() override;
};

void BBMgr_MODE5::Initialize()
{
    ModeTableScheme::Initialize();
    if (const u32 blocks = NumBlocksProgGet()) {
        SelectBlock(blocks - 1, true, BlockMap::Program);
        SelectBlock(blocks - 1, true, BlockMap::Erase);
    }
    CommitSelection();
}

} // namespace

BB_SCHEME(BBMgr_MODE5, 0x48, "Techsonic Mode5 style");
