#include "schemes/partition/BBMgr_QualcommMPF.h"

/// Its base under another ID.
class BBMgr_Skip_MPF_OMAP : public BBMgr_QualcommMPF {
public:
    using BBMgr_QualcommMPF::BBMgr_QualcommMPF;
    ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME(BBMgr_Skip_MPF_OMAP, 0xD9, "Qualcomm Multiple Partition style");
