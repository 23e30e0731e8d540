#include "schemes/skip/ProtectedAreaScheme.h"

namespace {

/// Protects blocks 0 to 9. StdNand knows this scheme's ID, and writes mark pages into the bad blocks for it.
class BBMgr_Skip_Inventec : public ProtectedAreaScheme {
public:
    explicit BBMgr_Skip_Inventec(const BB_SCHEME_PARAMS& params) : ProtectedAreaScheme(params, "BBMgr_Skip_Inventec") {}
    ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }

    void Initialize() override
    {
        constexpr u32 kProtectedBlocks = 10;
        ProtectedAreaScheme::Initialize();
        m_protectedBlocks = kProtectedBlocks;
    }
};

} // namespace

BB_SCHEME(BBMgr_Skip_Inventec, 0x58, "Skip_Inventec");
