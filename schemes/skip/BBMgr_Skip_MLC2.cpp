#include "schemes/skip/MlcSkipScheme.h"

namespace {

class BBMgr_Skip_MLC2 : public MlcSkipScheme {
public:
    explicit BBMgr_Skip_MLC2(const BB_SCHEME_PARAMS& params) : MlcSkipScheme(params, kPages4To9) {}
    ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_MLC2, 0x8A, "Skip bad blocks MLC2");
