#pragma once

#include "schemes/mtk/MappedRegion.h"
#include "schemes/mtk/Partition.h"
#include "schemes/partition/BBMgr_Qualcomm.h"

/// What all MTK schemes have in common: a block map and a page buffer for each socket, and a layout that is read, in
/// part or whole, from the image.
///
/// All their formats are little-endian. A scheme that `swapsPairs` has the two bytes of each word exchanged on a
/// 16-bit bus, in the image and in the device alike.
class MtkScheme : public BBMgr_Qualcomm {
public:
    void Initialize() override;
    /// A block without a place goes to the device's last block. A read first rejects the sockets that it cannot place
    /// as the program did.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - std::min(m_blk_bad_max, m_dev_blocks); }
    int BadBlocksReadNotify() override;

protected:
    using Partition = mtk::Partition;
    using MappedRegion = mtk::MappedRegion;

    MtkScheme(const BB_SCHEME_PARAMS& params, bool swapsPairs) : BBMgr_Qualcomm(params), m_swapsPairs(swapsPairs) {}

    /// Fills the emptied block maps of all sockets. Nonzero when the host has answered "stop".
    virtual int MapBlocks() = 0;
    virtual void TraceUnmapped(u32 /*logical*/, int /*dut*/) const {}

    /// However far beyond the device `physical` lies, the block does not count as unmapped.
    void MapBlock(int dut, u64 logical, u64 physical) const;
    /// Rejects a socket whose blocks the layout does not fit, unless it is out of the job already.
    int RejectUnfit(int dut, const std::string& reason) const;
    /// The bad blocks found at power-up may not be those that the program went round: a read of the socket is to fail
    /// for this reason. Programs and the other operations go on as the scan says.
    void DoubtPlacement(int dut, std::string reason) { m_doubtedPlacement[dut] = std::move(reason); }
    /// "5, 6, 495"
    static std::string Listed(std::span<const u32> blocks);

    /// Image bytes as they follow each other, spare areas included, in the formats' byte order. Error 553 when the
    /// image ends too early.
    virtual void ReadImage(u64 offset, Bytes target) const;
    u32 ImageWord(u64 offset) const;
    /// Room for a list of block numbers whose length the image gives. Error 553 for an absurd length.
    HostArray<u32> NewBlockList(u32 entries) const;
    /// Turns words that were read from the image into numbers.
    static void DecodeWords(std::span<u32> words);
    static Bytes BytesOf(std::span<u32> words) { return {reinterpret_cast<u8*>(words.data()), words.size_bytes()}; }

    MappedRegion ReadRegionHeader(u32 block) const;
    /// Checks the region against the device (error 553) and reads its entries.
    void LoadRegion(MappedRegion& region);
    /// Error 553 when a block from `first` up to, but not including, `end` holds data that no operation would reach.
    void RequireProgrammable(u64 first, u64 end);

    /// Between the order in which the bus takes a page and the order of the formats, either way.
    void SwapBuff(Bytes bytes) const;
    Bytes MainArea(Bytes page) const { return page.first(m_mainarea_sz_bytes); }
    Bytes SpareArea(Bytes page) const { return page.subspan(m_mainarea_sz_bytes); }

    SocketMaps m_blockMap;
    SocketPages m_pages;

private:
    int RejectBlocksBeyondDevice(int dut);
    void RejectDoubtedReads();

    bool m_swapsPairs;
    PerDut<std::string> m_doubtedPlacement;
};
