#include "schemes/partition/BBMgr_QualcommMPF_21.h"

/// Writes partition 0 in place, without the data of its bad blocks. With any further partition, block 7 must be good.
class BBMgr_NC_L300_04 : public BBMgr_QualcommMPF_21 {
public:
    using BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BBMDisturbBlankCheck() override { return 1; }
    ~BBMgr_NC_L300_04() override { dbgprintf("BBMgr_NC_L300_04: dtor\n"); }

private:
    static constexpr u32 kNeededBlock = 7;

    u32 MarkWordOf(u32 position) const override { return position; }
    void MapPartition(int dut, u32 index) override;
};

void BBMgr_NC_L300_04::MapPartition(int dut, u32 index)
{
    const Partition& partition = m_partitions[index];
    if (index == 0) {
        MapInPlace(dut, partition.start, partition.end);
        return;
    }
    CheckRoom(dut, index);
    if (BadBlocks(dut).IsBad(kNeededBlock))
        Reject(dut, "Block#7 is bad on DUT%d \n", SocketOf(dut));
    MapSkipping(dut, partition, BadBlocks(dut));
}

void BBMgr_NC_L300_04::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BBMgr_QualcommMPF_21::PageDataGet(block, page, mode, data, image);
    if (block >= m_DataOffsetBlk && m_partitions.front().Contains(block - m_DataOffsetBlk))
        WithholdUnmapped(block, mode, data);
}

BB_SCHEME(BBMgr_NC_L300_04, 0xB6, "NComputing L300 0.4");
