#include "bbm/SchemeRecord.h"

/// The image holds the data of up to 32 partitions back to back, and each goes to a device address of its own. Bad
/// blocks are skipped from block 0 on, so that those of a lower partition shift the higher ones too.
class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    explicit BBMgr_MTK_MTD_MP(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params)
    {
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(u32 index) const { return m_partitions[index].physicalStart != kUnmapped; }

private:
    static constexpr u32 kMaxPartitions = 32;

    struct PackedPartition {
        u32 physicalStart = kUnmapped;
        u32 dataStart = 0;
        u32 dataBlocks = 0;
    };

    void ReadPartitions();
    /// Where a logical block goes on a flawless device; nothing when it is in no partition.
    std::optional<u32> TargetOf(u32 logical) const;

    std::array<PackedPartition, kMaxPartitions> m_partitions;
};

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    ReadPartitions();
    for (u32 block = 0; block < NumBlocksProgGet(); ++block) {
        if (IsSelected(block) && !TargetOf(block))
            SelectBlock(block, false);
    }
    CommitSelection();
    Log("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    Log("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::ReadPartitions()
{
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    u32 dataStart = 0;
    for (u32 index = 0; index < kMaxPartitions; ++index) {
        const auto address = Optional(Format("Partition %d Physical Start", index).c_str());
        const u32 dataBlocks = Optional(Format("Partition %d Data Size", index).c_str(), 0) / blockBytes;
        m_partitions[index] = {address ? *address / blockBytes : kUnmapped, dataStart, dataBlocks};
        if (address)
            Log("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", index,
                m_partitions[index].physicalStart, dataStart, dataBlocks);
        // The data of an unused partition takes up its place in the image all the same.
        dataStart += dataBlocks;
    }
}

std::optional<u32> BBMgr_MTK_MTD_MP::TargetOf(u32 logical) const
{
    for (u32 index = 0; index < kMaxPartitions; ++index) {
        const auto& [physicalStart, dataStart, dataBlocks] = m_partitions[index];
        if (IsPartitionUsed(index) && logical >= dataStart && logical - dataStart < dataBlocks)
            return logical - dataStart + physicalStart;
    }
    return std::nullopt;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logical, u32* physical)
{
    const std::optional<u32> target = TargetOf(logical);
    if (!target) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", logical);
        Fail(Error::OutOfRange);
    }
    for (int dut : kDuts) {
        physical[dut] = BadBlocks(dut).Skip(*target);
        if (physical[dut] >= m_dev_blocks && IsActive(dut)) {
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", logical, dut,
                      physical[dut], m_dev_blocks);
            Fail(Error::OutOfRange);
        }
    }
}

BB_SCHEME(BBMgr_MTK_MTD_MP, 0xD5, "MTK_MTD_MP");
