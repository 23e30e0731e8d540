#pragma once

#include "bbm/BBMgr_Skip.h"

/// What the ICERA layouts share: header copies in the first blocks, copies of the boot code behind them, and up to
/// five file-system partitions. The boot area and each partition skip their bad blocks and have a limit of their own.
///
/// Page 0 of a header copy names the boot copies' physical blocks; page 1 is a bitmap of the bad blocks, which "bad
/// block detection" reads back. Both have an ECC for each 528 bytes. On a 16-bit bus the target sees every pair of
/// bytes exchanged: offsets, checksum and ECC all go by its view.
class IceraScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }

    int BB_QueryStyle() override { return m_dwNumHeaderCpy != 0 ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    /// Valid only when every header copy of every active socket has passed its ECC.
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

protected:
    static constexpr u32 kFragmentBytes = 528;

    struct Variant {
        const char* className; ///< for the debug channel
        u32 eccBytes;
        bool namesLastBootBlock;
    };

    IceraScheme(const BB_SCHEME_PARAMS& params, const Variant& variant) : BBMgr_Skip(params), m_variant(variant) {}

    u32 Fragments() const { return m_page_sz_bytes / kFragmentBytes; }
    u32 EccOffset(u32 fragment) const { return m_mainarea_sz_bytes + 8 + 16 * fragment; }

    /// A fragment's ECC, given those of the fragments before it. It may change the bytes in which that is stored.
    virtual u64 FragmentEcc(Bytes page, u32 fragment) const = 0;
    virtual void PrintMismatch(int /*index*/, int /*dut*/, u32 /*fragment*/, u64 /*computed*/, u64 /*stored*/) const {}

private:
    struct FSPartition {
        u32 start;
        u32 dataBlocks;
        u32 maxBadBlocks;
    };

    void ReadParameters();
    void ReadPartitions();
    void CheckDevice() const;
    void DeselectReserves();
    void PrintSettings() const;
    u64 BootCodeEnd() const { return m_dwNumHeaderCpy + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies; }
    u32 BootSpareBlocks() const { return static_cast<u32>(m_dwImageFSStartBlock - BootCodeEnd()); }
    const FSPartition* FindFSPartition(u32 block) const;

    int JudgeAreas(int dut) const;

    void BuildHeaderPages(u32 copy, const u8* imagePage);
    void BuildBitmapPages();
    void StoreBootBlock(u32 offset, u64 logical);
    void Seal(Bytes page);

    bool PassesEcc(Bytes page, int index, int dut) const;

    const Variant m_variant;
    u32 m_dwNumHeaderCpy = 0;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwBootCodeBlocks = 0;
    u32 m_dwBootCodeCopies = 0;
    u32 m_dwImageFSStartBlock = 0;
    std::vector<FSPartition> m_partitions; ///< those in use, ascending
    SocketPages m_pages;
    HostBuffer m_BadBlockInfo_p; ///< a DUT mask for each block, as read back
    std::optional<u32> m_lastAnalysedCopy;
};
