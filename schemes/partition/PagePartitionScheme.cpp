#include "schemes/partition/PagePartitionScheme.h"

void PagePartitionScheme::ReadPagePartitions(u32 most)
{
    const u32 count = Required("SMP Partition Number");
    if (count > most)
        Fail(Error::BadSetting, Format("SMP Partition Number exceeds the maximum of %u.", most));

    for (u32 number = 1; number <= count; ++number) {
        const Partition pages = ReadPartition(number, "SMP");
        Partition blocks = {.start = pages.start / m_pages_per_blk,
                            .end = pages.end / m_pages_per_blk,
                            .length = DivideRoundingUp(pages.length, m_pages_per_blk)};
        if (blocks.length > blocks.Size()) {
            Log("SMP Partition %u Length is cut from %u to %u blocks, its size", number, blocks.length, blocks.Size());
            blocks.length = blocks.Size();
        }
        AddPartition(blocks);
    }
}

void PagePartitionScheme::DeselectTails(u32 first) const
{
    for (u32 index = PartitionCount(); index-- > first;)
        DeselectAllButData(m_partitions[index].DataEnd(), u64{m_partitions[index].end} + 1);
}
