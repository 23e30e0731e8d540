#pragma once

#include "host/FlashProgAPI.h"
#include "schemes/partition/Partition.h"

/// A partition with a way of its own to treat bad blocks, and a limit on them.
struct StyledPartition : Partition {
    /// The user may set any other value, which has no translation.
    enum Style : u32 {
        kInPlace = 0,      ///< a bad block is left out
        kSkipUp = 1,       ///< from the start
        kTableDown = 2,    ///< table blocks, which end at the partition's end and skip downward
        kTableInPlace = 3, ///< table blocks, a bad one left out
    };

    /// The optional "QMP Partition <number> ..." parameters, unchecked. "Style" and "maxBB" hold over "Attribute".
    static StyledPartition Read(FlashProgAPI& host, u32 number);

    bool IsUsed() const { return Partition::IsUsed() && length != 0 && length != kUnused; }
    bool IsTable() const { return style == kTableDown || style == kTableInPlace; }
    bool StaysInPlace() const { return style == kInPlace || style == kTableInPlace; }

    /// The device block of an image block, before any skipping.
    u32 DeviceBlock(u32 imageBlock) const { return imageBlock + start - imageStart; }
    bool HoldsImageBlock(u32 imageBlock) const;

    Style style = kSkipUp;
    u32 maxBB = 0;
    bool noPadding = false; ///< the image has no blocks for this partition's room
    u32 imageStart = 0;     ///< the image block that stands for `start`
};
