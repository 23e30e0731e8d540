#pragma once

#include "schemes/partition/PartitionScheme.h"
#include "schemes/table/TableFormat.h"

/// The partition engine, with the steps that several table schemes add to it.
class TablePartitionScheme : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;

protected:
    /// ReadPartitions, where each must also have an "Attribute". That has no effect.
    void ReadPartitionsWithAttribute();
    /// Error 553 for an end above the number of blocks, unless it is -1: one block more than AddPartition lets pass.
    void CheckEndLeniently(const Partition& partition) const;
    /// Rejects each socket with a bad block that a table of `capacity` blocks cannot record.
    void RejectBeyondTable(u32 capacity) const;
};
