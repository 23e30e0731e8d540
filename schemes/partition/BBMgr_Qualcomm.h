#pragma once

#include "bbm/BBMgr_Skip.h"

/// Plain skipping under another name, and the base of the partition schemes.
class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Qualcomm() override;
};
