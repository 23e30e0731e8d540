#pragma once

#include "schemes/partition/PartitionScheme.h"

/// A counted list of "SMP" partitions, whose bounds the user gives in pages.
class PagePartitionScheme : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;

protected:
    /// Start and end are rounded down to blocks; the length is rounded up, then cut to the size. Error 553 for more
    /// than `most` partitions.
    void ReadPagePartitions(u32 most);
    /// Deselects what lies behind the data of the partitions from index `first` on, but no data of any. No commit.
    void DeselectTails(u32 first) const;
};
