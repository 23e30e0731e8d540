#include "schemes/skip/ProtectedAreaScheme.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Protects the required good area, which the user must give.
class BBMgr_Skip_RGB : public ProtectedAreaScheme {
public:
    explicit BBMgr_Skip_RGB(const BB_SCHEME_PARAMS& params) : ProtectedAreaScheme(params, "BBMgr_Skip_RGB") {}
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

    void Initialize() override;
};

void BBMgr_Skip_RGB::Initialize()
{
    ProtectedAreaScheme::Initialize();
    m_protectedStart = RequiredFeature(*m_prog_api_p, m_spec_func_needed_good_blk_start);
    m_protectedBlocks = RequiredFeature(*m_prog_api_p, m_spec_func_needed_good_blk_size);
    dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", m_protectedStart, m_protectedBlocks);
}

} // namespace

BB_SCHEME(BBMgr_Skip_RGB, 0x5E, "Skip with Required Good Blocks");
