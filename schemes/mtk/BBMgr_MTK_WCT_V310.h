#pragma once

#include "schemes/mtk/MtkScheme.h"

#include <functional>

/// Programs an IM file: an image that describes its own boot regions, code images and file system.
///
/// Every page goes out in the order of the target's controller, each sector followed by its own spare bytes, so the
/// standard bad-block mark is overwritten. The target goes by an indicator behind the first sector instead, and by a
/// re-mark block, the topmost good one, that tells it so.
///
/// BBMgr_MTK_WCT_V310.cpp reads the file; the files named after it hold the placing, the pages and the indicator scan.
class BBMgr_MTK_WCT_V310 : public MtkScheme {
public:
    explicit BBMgr_MTK_WCT_V310(const BB_SCHEME_PARAMS& params) : MtkScheme(params, /*swapsPairs*/ true) {}

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

    int BB_InitialHandleBBMark() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int /*block*/) override { return kQueries; }
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

private:
    using tImage = Partition;

    static constexpr u32 kRemarkBlock = 0; ///< logical: the file's header lies there, and is not programmed
    static constexpr u32 kSectorSpareBytes = 16;
    static constexpr u32 kCodedSectorBytes = kSectorBytes + kSectorSpareBytes;
    enum Query : int { kErasedQuery, kRemarkQuery, kQueries };

    struct Header;

    /// The room that a boot region or a code image has in one socket, as positions in the control list.
    struct Extent {
        u64 first = 0;
        u64 usedEnd = 0; ///< behind its last block
        u64 end = 0;     ///< behind its reserve

        static Extent Of(const tImage& image, u64 first, u64 usedEnd)
        {
            return {first, usedEnd, image.reserve ? first + image.reserve : usedEnd};
        }
    };

    struct Socket {
        BadBlockList unusable; ///< the bad blocks and the re-mark block
        std::vector<Extent> boot;
        std::vector<Extent> code;

        u64 MainAreaStart() const { return boot.back().end; }
    };

    struct Region {
        MappedRegion blocks;
        u32 disk;
        u32 number; ///< in its disk
    };

    // The file
    enum class Span { Raw, DataOnly };
    void GetImageData(u64 offset, Bytes target, Span span) const;
    void ReadImage(u64 offset, Bytes target) const override { GetImageData(offset, target, Span::Raw); }
    void CheckHeader(const Header& header) const;
    std::vector<tImage> ReadTable(u32 offset, u32 entries) const;
    void ReadControlList(u32 offset);
    void InitCodeData();
    void InitFSData(std::span<const tImage> disks);
    void EnableBlocks(std::span<const tImage> images);

    // Placing. A step answers false when the socket has too few blocks for it.
    int MapBlocks() override;
    int MapSocket(int dut);
    bool MakeLastGoodBlockTable(int dut);
    bool BadBlockOverNum(int dut, const tImage& image) const;
    bool MakeBootRemapTable(int dut);
    bool MapFirstBootRegion(int dut, u64& cursor) const;
    bool MakeCodeRemapTable(int dut);
    bool MapFirstCodeImage(int dut, u64& cursor) const;
    bool MapOnControlList(int dut, const tImage& image, u64& cursor) const;
    bool SkipUnusable(int dut, u64& position) const;
    void Place(int dut, u64 logical, u32 physical, u64 position) const;
    void Rotate(int dut, const tImage& image) const;
    bool MakeFSRemapTable(int dut);

    // Pages
    u32 Sectors() const { return m_page_sz_bytes / kCodedSectorBytes; }
    u64 PageOf(u64 position) const { return position * m_pages_per_blk; }
    void ConvertFormat(Bytes target, ConstBytes source) const;
    void EncodePage(Bytes target, ConstBytes source) const;
    /// Patches a copy of the image's page for one socket. Empty: it is no layout page.
    using PageMaker = std::function<void(Bytes main, int dut)>;
    PageMaker LayoutPage(u32 block, u32 page) const;
    PageMaker MakeMappingTablePage(const tImage& image, u32 page) const;
    const Region* TableRegion(u32 block, u32 page) const;
    void MakeBRLYTPage(Bytes main, int dut) const;
    void MakeCBRPage(Bytes main, int dut) const;
    void MakeListPage(Bytes main, int dut) const;
    void MakeSpacePage(Bytes main, int dut) const;

    // The indicator
    void ReadRemarkParameters();
    void MakeRemarkPage(Bytes page) const;
    u32 IndicatorWord(int index) const;
    bool AcceptRemarkBlock(int dut);

    std::vector<tImage> m_bootRegions; ///< at least two
    std::vector<tImage> m_codeImages;
    std::optional<u32> m_uImage;
    HostArray<u32> m_ctrlInfo; ///< the control list: the physical blocks that boot regions and code may use, in order
    std::vector<Region> m_regions;

    PerDut<Socket> m_sockets;
    SocketMaps m_positionMap;
    HostBuffer m_scratchPage;

    std::string m_remarkText;
    /// For each query and physical block, the DUTs whose indicator differs from the query's value.
    std::array<HostBuffer, kQueries> m_markMaps;
    bool m_indicatorsRead = false; ///< the bad blocks of this power-up are those that the indicators give
};
