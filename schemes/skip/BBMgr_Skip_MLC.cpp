#include "schemes/skip/MlcSkipScheme.h"

namespace {

class BBMgr_Skip_MLC : public MlcSkipScheme {
public:
    explicit BBMgr_Skip_MLC(const BB_SCHEME_PARAMS& params) : MlcSkipScheme(params, kPages2To5) {}
    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_MLC, 0x62, "Skip Bad Blocks for MLC");
