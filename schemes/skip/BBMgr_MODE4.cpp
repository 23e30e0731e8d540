#include "schemes/skip/ModeTableScheme.h"

namespace {

/// The table's count is one byte, and wraps. The table is written only if the user has its logical block selected.
class BBMgr_MODE4 : public ModeTableScheme {
public:
    explicit BBMgr_MODE4(const BB_SCHEME_PARAMS& params) : ModeTableScheme(params, "NAND128MMODE4", /*countBytes*/ 1) {}
    ~BBMgr_MODE4() override { dbgprintf("BBMgr_MODE4: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_MODE4, 0x35, "Techsonic Mode4 style");
