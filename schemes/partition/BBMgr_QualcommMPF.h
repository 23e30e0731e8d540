#pragma once

#include "schemes/partition/PartitionScheme.h"

/// Sixteen "QMP" partitions, within what the user has selected, and a bad-block mark that the user can extend.
class BBMgr_QualcommMPF : public PartitionScheme {
public:
    explicit BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params, Wording wording = Wording::Skt)
        : PartitionScheme(params, wording)
    {}
    void Initialize() override;
    ~BBMgr_QualcommMPF() override;
};
