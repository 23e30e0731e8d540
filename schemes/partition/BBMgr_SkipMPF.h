#pragma once

#include "schemes/partition/PagePartitionScheme.h"

/// Up to 28 "SMP" partitions, of which only the data is programmed, and a bad-block mark that the user can extend.
class BBMgr_SkipMPF : public PagePartitionScheme {
public:
    using PagePartitionScheme::PagePartitionScheme;
    void Initialize() override;
    ~BBMgr_SkipMPF() override;

protected:
    /// The parameters that a derived scheme adds, read and checked ahead of the partitions'. By default none.
    virtual void ReadOwnParameters() {}
};
