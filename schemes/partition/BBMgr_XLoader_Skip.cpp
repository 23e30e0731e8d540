#include "schemes/partition/BBMgr_GenericMPF.h"

/// The generic partition scheme under another name.
class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
};

BB_SCHEME(BBMgr_XLoader_Skip, 0x72, "X-Loader Skip");
