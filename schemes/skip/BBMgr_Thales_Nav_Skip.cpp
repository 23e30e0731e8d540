#include "bbm/BBMgr_Skip.h"

namespace {

/// Plain skipping under another name.
class BBMgr_Thales_Nav_Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Thales_Nav_Skip, 0x17, "Thales Navigation Skip");
