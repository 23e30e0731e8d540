#include "schemes/partition/PartitionScheme.h"

/// For a target that sees the first 512 MiB of the device through an XOR of the address, which puts physical block 0 at
/// its reset vector. The partitions, the image and the skipping are in the target's view.
class BBMgr_BH200_Broadcom : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    ~BBMgr_BH200_Broadcom() override { dbgprintf("BBMgr_BH200_Broadcom: dtor\n"); }

private:
    static constexpr u32 kMiB = 1 << 20;
    static constexpr u32 kWindowBytes = 512 * kMiB;
    static constexpr u32 kAddressXor = 0x1FC00000;

    void MapBlocks() override;
    void MapPartition(int dut, u32 index) override;

    u32 BlockBytes() const { return m_mainarea_sz_bytes * m_pages_per_blk; }
    // In 64 bits: on a device of more than 4 GiB, a block's address does not fit 32.
    u32 ToLogical(u32 block) const
    {
        return static_cast<u32>((((u64{block} * BlockBytes()) ^ kAddressXor) - m_dwStartOffset) / BlockBytes());
    }
    u32 ToPhysical(u32 block) const
    {
        return static_cast<u32>(((u64{block} * BlockBytes() + m_dwStartOffset) ^ kAddressXor) / BlockBytes());
    }

    PerDut<BadBlockList> m_LogBadList;
    u32 m_dwStartOffset = 0; ///< the address of logical block 0: a small device lies at the window's top
};

void BBMgr_BH200_Broadcom::Initialize()
{
    PartitionScheme::Initialize();
    ReadPartitions();

    const u64 deviceBytes = u64{BlockBytes()} * m_dev_blocks;
    m_dwStartOffset = 0;
    if (deviceBytes <= 128 * kMiB)
        m_dwStartOffset = kWindowBytes - 128 * kMiB;
    else if (deviceBytes <= 256 * kMiB)
        m_dwStartOffset = kWindowBytes - 256 * kMiB;
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", m_dev_blocks, m_dwStartOffset);

    DeselectionWalk();
}

void BBMgr_BH200_Broadcom::MapBlocks()
{
    m_LogBadList = {};
    for (int dut : kDuts) {
        for (u32 block : BadBlocks(dut))
            m_LogBadList[dut].Add(ToLogical(block));
    }
    PartitionScheme::MapBlocks();
}

void BBMgr_BH200_Broadcom::MapPartition(int dut, u32 index)
{
    const Partition& partition = m_partitions[index];
    if (partition.start >= kWindowBytes / BlockBytes()) {
        PartitionScheme::MapPartition(dut, index);
        return;
    }
    if (m_LogBadList[dut].CountBetween(partition.start, partition.end) > partition.Room())
        RejectForRoom(dut, index);
    MapSkipping(dut, partition, m_LogBadList[dut]);
    for (u32 block = partition.start; block <= partition.end; ++block)
        m_BlockMap.Set(dut, block, ToPhysical(m_BlockMap.Get(dut, block)));
}

BB_SCHEME(BBMgr_BH200_Broadcom, 0x56, "BroadCom XOR Remapping");
