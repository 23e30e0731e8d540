#pragma once

#include "schemes/partition/PartitionScheme.h"

/// Any number of "QMP" partitions, numbered from 0, behind an image header of whole blocks that is not programmed.
class BBMgr_QualcommMPF_21 : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    ~BBMgr_QualcommMPF_21() override;

protected:
    /// The spare word of a 16-bit device that "BB Mark position" names: by default it counts bytes.
    virtual u32 MarkWordOf(u32 position) const { return position / 2; }
};
