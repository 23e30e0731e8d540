#include "schemes/skip/MlcSkipScheme.h"

namespace {

class BBMgr_Skip_MLC4 : public MlcSkipScheme {
public:
    explicit BBMgr_Skip_MLC4(const BB_SCHEME_PARAMS& params) : MlcSkipScheme(params, kPages4To9) {}
    ~BBMgr_Skip_MLC4() override { dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_MLC4, 0xB0, "Skip bad blocks MLC4");
