#pragma once

#include "schemes/partition/BBMgr_Qualcomm.h"
#include "schemes/partition/MarkBuilder.h"
#include "schemes/partition/Partition.h"

/// The partition engine. The image holds each partition's data at the partition's start, and bad blocks are skipped
/// inside the partition, so that the data slides towards its own end and never into the next one.
///
/// A scheme's Initialize calls this class's, fills m_partitions, takes the blocks without data out of the host's
/// selection and sets m_SpecialBBMark, each with one of the steps below or in a way of its own. The maps are rebuilt at
/// every power-up; a scheme that places a partition differently overrides MapPartition.
class PartitionScheme : public BBMgr_Qualcomm {
public:
    /// What stands before the socket's number in the "Not enough blocks" line.
    enum class Wording { Dut, Skt };

    explicit PartitionScheme(const BB_SCHEME_PARAMS& params, Wording wording = Wording::Dut)
        : BBMgr_Qualcomm(params), m_wording(wording)
    {}

    /// Reads the common parameters and takes the four maps.
    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* physical) override { m_BlockMap.Translate(logical, physical); }
    /// All of the device: the blocks without data are deselected instead.
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    /// The common checks, then MapBlocks unless the host has answered "stop" to them.
    int BadBlocksReadNotify() override;

    bool IsPartitionUsed(u32 index) const { return index < PartitionCount() && m_partitions[index].IsUsed(); }

protected:
    static constexpr u32 kMaxPartitions = 16;
    /// The most main-area words of a page that counts as small, on either bus.
    static constexpr u32 kSmallPageWords = 512;

    u32 PartitionCount() const { return static_cast<u32>(m_partitions.size()); }
    /// Whether a logical block lies in the data of some used partition.
    bool IsDataBlock(u32 logical) const;

    // The parameters

    /// The required "<prefix> Partition <number> Start", "End" and "Length", unchecked.
    Partition ReadPartition(u32 number, const char* prefix = "QMP") const;
    /// Appends to m_partitions. Error 553 for an end outside the device, unless it is -1.
    void AddPartition(const Partition& partition);
    /// Reads and adds partitions 1 to 16.
    void ReadPartitions(const char* prefix = "QMP");
    [[noreturn]] static void FailEndOutsideDevice(Where where = {});
    MarkBuilder Marks() const { return {*m_prog_api_p, m_dev_word_size, m_page_size, m_spare_size}; }

    // The host's program selection

    /// Deselects those of the logical blocks from `first` up to, but not including, `end` that hold no data. No commit.
    void DeselectAllButData(u64 first, u64 end) const;
    /// DeselectAllButData over the whole device, from the top down, with a commit for each partition. Without a used
    /// partition it deselects nothing.
    void DeselectionWalk() const;
    /// Selects the data blocks and no other, whatever the user had selected. No commit. Error 553 for a start or a
    /// length that leaves the device.
    void SelectExactlyData() const;

    // The maps

    /// Clears the maps and calls MapPartitions for each DUT, active or not.
    virtual void MapBlocks();
    /// MapPartition for each used partition from index `first` on.
    void MapPartitions(int dut, u32 first = 0);
    /// By default CheckRoom, then MapSkipping whatever it found.
    virtual void MapPartition(int dut, u32 index);

    /// The socket's listed bad blocks inside the partition.
    u32 BadCount(int dut, u32 index) const;
    /// RejectForRoom when the partition cannot take its bad blocks. Whether it can.
    bool CheckRoom(int dut, u32 index) const;
    /// Logs "Not enough blocks in partition ..." and fails the socket. A "stop" of the host is ignored.
    void RejectForRoom(int dut, u32 index) const;
    /// Error 32 for a partition that cannot be walked: an end of -1, a negative start.
    void AssertInsideDevice(const Partition& partition) const;
    /// Maps the whole partition, also behind its data, to the blocks from its start on that are not in `bad`. The last
    /// entries then point beyond its end. Begins with AssertInsideDevice.
    void MapSkipping(int dut, const Partition& partition, const BadBlockList& bad) const;
    /// Maps the device blocks from `first` to `last` to themselves, and unmaps the bad ones. Whether any is good.
    bool MapInPlace(int dut, u32 first, u32 last) const;
    /// Amends an answer of PageDataGet, whose four pointers are set: a socket in which the block is unmapped gets no
    /// data.
    void WithholdUnmapped(u32 logical, DATA_MODE_E& mode, u8** data) const;

    std::vector<Partition> m_partitions;
    SocketMaps m_BlockMap;
    /// Blocks at the head of the image that are not programmed: device block b takes logical block b + this.
    u32 m_DataOffsetBlk = 0;
    /// The error text when the host has no memory for the maps.
    const char* m_noMemoryText = kNoHostMemory;

private:
    Wording m_wording;
};
