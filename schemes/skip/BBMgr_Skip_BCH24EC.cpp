#include "bbm/BBMgr_Skip.h"

namespace {

/// Plain skipping. Despite its name it computes no ECC: the image has to bring its own.
class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_BCH24EC, 0xFB, "Skip BCH24-EC");
