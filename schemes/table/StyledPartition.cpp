/*
 * Reads one numbered partition from the host's parameters, settles its style and bad-block limit,
 * and answers whether the image fills a given block of it.
 */
#include "schemes/table/StyledPartition.h"

#include "host/Errors.h"
#include "host/Parameters.h"

namespace {

// "Attribute": the style and the no-padding flag in its low byte, maxBB in its upper half. All ones is "not given".
constexpr u32 kAttributeByte = 0xFF;
constexpr u32 kStyleBits = 0x7F;
constexpr u32 kNoPaddingBit = 0x80;
constexpr u32 kMaxBBShift = 16;
constexpr u32 kNoMaxBB = 0xFFFF;

// Needs the style and the range to be set already. For blocks 10 to 19 an in-place partition may
// have 9 bad blocks and an in-place table 8. The test for zero keeps a table of one block from
// wrapping around.
u32 DefaultMaxBB(const StyledPartition& partition)
{
    const u32 allButOne = partition.end - partition.start;
    switch (partition.style) {
    case StyledPartition::kInPlace:
        return allButOne;
    case StyledPartition::kTableInPlace:
        return allButOne == 0 ? 0 : allButOne - 1;
    default:
        return partition.Room();
    }
}

} // namespace

StyledPartition StyledPartition::Read(FlashProgAPI& host, u32 number)
{
    const auto read = [&](const char* format, u32 absent = kUnused) {
        return ReadParameter(host, Format(format, number).c_str()).value_or(absent);
    };
    StyledPartition partition;
    partition.start = partition.imageStart = read("QMP Partition %d Start");
    partition.end = read("QMP Partition %d End");
    partition.length = read("QMP Partition %d Length", 0);
    const u32 attribute = read("QMP Partition %d Attribute");

    if (const u32 style = read("QMP Partition %d Style"); style != kUnused) {
        // A style given on its own also leaves the no-padding bit of "Attribute" unread.
        partition.style = Style{style};
    } else if ((attribute & kAttributeByte) != kAttributeByte) {
        // An attribute of 0x00050082 means style 2, no padding and, unless "maxBB" is given, a
        // limit of 5.
        partition.style = Style{attribute & kStyleBits};
        partition.noPadding = attribute & kNoPaddingBit;
    }

    // Comes last because the default depends on the style and range read above.
    partition.maxBB = read("QMP Partition %d maxBB");
    if (partition.maxBB == kUnused)
        partition.maxBB = attribute >> kMaxBBShift != kNoMaxBB ? attribute >> kMaxBBShift : DefaultMaxBB(partition);
    return partition;
}

bool StyledPartition::HoldsImageBlock(u32 imageBlock) const
{
    const u32 block = DeviceBlock(imageBlock);
    // Contains must hold before the subtractions, which would otherwise wrap. With length 2 and
    // end 99, a downward table holds blocks 99 and 98, whereas other styles count from the start.
    return IsUsed() && Contains(block) && (style == kTableDown ? end - block : block - start) < length;
}
