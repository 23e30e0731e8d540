#pragma once

#include "schemes/partition/PartitionScheme.h"

/// Sixteen optional "ALG_MBBS" partitions in groups, each group with its own way of treating bad blocks. A block that
/// a socket's map leaves out is neither programmed, verified nor blank-checked there.
class GroupedPartitionScheme : public PartitionScheme {
public:
    explicit GroupedPartitionScheme(const BB_SCHEME_PARAMS& params) : PartitionScheme(params, Wording::Skt) {}
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BBMDisturbBlankCheck() override { return 1; }

protected:
    /// Reads partitions 0 to 15; one that lacks its Start, Length or Size is unused. Error 553 for a length above the
    /// size, and from partition 2 on for a start below the end of the partition before, or behind an unused one. The
    /// ends are not compared with the device.
    void ReadGroupedPartitions();
    /// The last partition of a group (from 0; by default that same number), unchecked. Commits the selection.
    u32 ReadGroupBoundary(u32 group) const;
};
