/*
 * Adds checks to the partition engine: required attributes, a lenient end and a table's capacity.
 */
#include "schemes/table/TablePartitionScheme.h"

void TablePartitionScheme::ReadPartitionsWithAttribute()
{
    for (u32 number = 1; number <= kMaxPartitions; ++number) {
        const Partition partition = ReadPartition(number);
        // Called for its error when the parameter is absent; the value is dropped.
        Required(Format("QMP Partition %d Attribute", number).c_str());
        AddPartition(partition);
    }
}

void TablePartitionScheme::CheckEndLeniently(const Partition& partition) const
{
    if (partition.end != Partition::kUnused && partition.end > m_dev_blocks)
        FailEndOutsideDevice();
}

void TablePartitionScheme::RejectBeyondTable(u32 capacity) const
{
    for (int dut : kDuts) {
        // Reports the first such block per socket. A capacity of m_dev_blocks or more leaves
        // nothing to reject.
        if (const auto beyond = BadBlocks(dut).Between(capacity, m_dev_blocks); !beyond.empty())
            Reject(dut, "Bad block %d on Skt%d lies beyond the table's %d blocks", beyond[0], SocketOf(dut), capacity);
    }
}
