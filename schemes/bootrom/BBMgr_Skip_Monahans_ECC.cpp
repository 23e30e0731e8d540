#include "bbm/BBMgr_Skip.h"

namespace {

/// Plain skipping, without a table: the codes are the image's.
class BBMgr_Skip_Monahans_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_Monahans_ECC, 0xC0, "Skip With Monahans ECC");
