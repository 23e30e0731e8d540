#include "schemes/partition/GroupedPartitionScheme.h"

void GroupedPartitionScheme::ReadGroupedPartitions()
{
    // Partitions 0 and 1 may overlap.
    constexpr u32 kFirstCompared = 2;
    // An unused partition counts with a start and a size of -1.
    constexpr u32 kBehindUnused = 0xFFFFFFFE;

    m_partitions.assign(kMaxPartitions, {});
    u32 behindPrevious = 0;
    for (u32 index = 0; index < kMaxPartitions; ++index) {
        const auto start = Optional(Format("ALG_MBBS: Partition %d Start", index).c_str());
        const auto length = start ? Optional(Format("ALG_MBBS: Partition %d Length", index).c_str()) : std::nullopt;
        const auto size = length ? Optional(Format("ALG_MBBS: Partition %d Size", index).c_str()) : std::nullopt;
        if (!size) {
            behindPrevious = kBehindUnused;
            continue;
        }
        if (*length > *size)
            Fail(Error::BadSetting, "Partition size too small for data.");
        if (index >= kFirstCompared && *start < behindPrevious)
            Fail(Error::BadSetting, "Partition overlap.");
        behindPrevious = *start + *size;
        m_partitions[index] = {.start = *start, .end = behindPrevious - 1, .length = *length};
    }
}

u32 GroupedPartitionScheme::ReadGroupBoundary(u32 group) const
{
    const u32 last = Optional(Format("ALG_MBBS: BBS %d partition", group).c_str(), group);
    CommitSelection();
    return last;
}

void GroupedPartitionScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    PartitionScheme::PageDataGet(block, page, mode, data, image);
    WithholdUnmapped(block, mode, data);
}
