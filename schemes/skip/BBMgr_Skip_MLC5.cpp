#include "schemes/skip/MlcSkipScheme.h"

namespace {

class BBMgr_Skip_MLC5 : public MlcSkipScheme {
public:
    explicit BBMgr_Skip_MLC5(const BB_SCHEME_PARAMS& params) : MlcSkipScheme(params, kPages4To9) {}
    ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_MLC5, 0xBA, "Skip bad blocks MLC5");
