#pragma once

#include "schemes/partition/BBMgr_QualcommMPF.h"

/// Differs from its base in the wording of one log line.
class BBMgr_HarmanMPF : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_HarmanMPF(const BB_SCHEME_PARAMS& params) : BBMgr_QualcommMPF(params, Wording::Dut) {}
    ~BBMgr_HarmanMPF() override;
};
