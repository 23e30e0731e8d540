#include "bbm/BBMgr_Skip.h"
#include "ecc/Hamming.h"
#include "schemes/partition/MarkBuilder.h"
#include "schemes/table/TableFormat.h"

namespace {

/// The table blocks in the order of their logical numbers, which is from the device's top down: three copies of the
/// bad-block table (BBT), then two of the block map (BBM).
constexpr std::string_view kMarkers[] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
constexpr u32 kTableBlocks = std::size(kMarkers);
constexpr u32 kBbtCopies = 3;
constexpr u32 kMarkerBytes = 4;

constexpr u32 kMostBlocks = 8192;
constexpr u32 kMapEntryBytes = 2;

// The spare area of a table page
constexpr u32 kInUseFlagAt = 1;
constexpr u32 kCodesAt = 40;
constexpr u32 kCodeBytes = 3;

/// Keeps the image at its own numbers and replaces bad blocks from a reserve at the top. The last five logical blocks
/// below the image area's own reserve become tables in the five highest good blocks.
class BBMgr_Motorola_NAND : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

private:
    struct Table {
        u32 pageCount = 0;
        SocketPages pages;
    };

    bool HasTables() const { return m_img_blocks >= u64{m_blk_bad_max} + kTableBlocks; }
    u32 FirstTableBlock() const { return m_img_blocks - m_blk_bad_max - kTableBlocks; }
    bool IsTableBlock(u32 logical) const { return HasTables() && logical - FirstTableBlock() < kTableBlocks; }
    /// Bad blocks below this one are replaced, by the good blocks from it on.
    u32 ReplacementStart() const
    {
        return static_cast<u32>(std::max<s64>(s64{m_dev_blocks} - m_blk_bad_max - kTableBlocks, 0));
    }
    u32 Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    u32 MapPagesInUse() const { return DivideRoundingUp(ReplacementStart(), m_mainarea_sz_bytes / kMapEntryBytes); }

    u32 MapPageCount() const;
    Table NewTable(u32 pageCount, const char* noMemory) const;
    void MapTableGenerate() const;
    /// The replacement of the socket's bad block at that place in its list.
    u32 FindReplacement(u32 index, int dut) const { return BadBlocks(dut).GoodUp(ReplacementStart(), index); }
    void UPDATE_BBT(u32 block, Bytes table) const;
    void UPDATE_BBM(u32 block, Bytes map, u32 replacement) const;
    void InsertCodes(Bytes page) const;
    void InsertTableMarker(u32 block, Bytes page) const;
    /// `width`: the bytes of a word, whose low byte counts as its first.
    static std::array<u8, kCodeBytes> ECC_Hamming_3BYTE(ConstBytes sector, u32 width);

    HostBuffer m_blankPage;
    Table m_bbt;
    Table m_bbm;
};

void BBMgr_Motorola_NAND::Initialize()
{
    BBMgr_Skip::Initialize();
    RequireGeometry(m_spare_sz_bytes >= kCodesAt + Sectors() * kCodeBytes + kMarkerBytes);
    m_blankPage = HostBuffer(*m_prog_api_p, m_page_bytes, kErased, "Unable to allocate Blank Page memory");
    m_bbm = NewTable(MapPageCount(), "Unable to allocate BBM table memory");
    m_bbt = NewTable(DivideRoundingUp(m_dev_blocks, m_mainarea_sz_bytes * TwoBitTable::kBlocksPerByte),
                     "Unable to allocate BBT table memory");
    if (m_img_blocks > m_dev_blocks)
        Fail(Error::BadSetting, "Image blks exceed device blks");

    CheckUserMarkOffset(*m_prog_api_p);
    m_SpecialBBMark = MarkBuilder(*m_prog_api_p, m_dev_word_size, m_page_size, m_spare_size).WithUserMark();
}

/// The pages that the map fills. Large pages add one, needed or not; small ones only when it has entries.
u32 BBMgr_Motorola_NAND::MapPageCount() const
{
    const u32 filled = m_dev_blocks * kMapEntryBytes / m_mainarea_sz_bytes;
    return std::max({filled + (filled < 1024 && m_page_size > 512), MapPagesInUse(), 1u});
}

BBMgr_Motorola_NAND::Table BBMgr_Motorola_NAND::NewTable(u32 pageCount, const char* noMemory) const
{
    return {pageCount, NewSocketPages(pageCount, noMemory)};
}

int BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    const int stop = BBMgr_Skip::BadBlocksReadNotify();
    if (!stop) {
        if (HasTables())
            SelectBlocks(FirstTableBlock(), FirstTableBlock() + kTableBlocks, true);
        SelectBlocks(m_dev_blocks - m_blk_bad_max, m_dev_blocks, true, BlockMap::Erase);
        SelectBlocks(m_dev_blocks - m_blk_bad_max, m_dev_blocks, false);
        MapTableGenerate();
    }
    CommitSelection();
    return stop;
}

void BBMgr_Motorola_NAND::MapTableGenerate() const
{
    if (m_dev_blocks > kMostBlocks || MapPagesInUse() > m_pages_per_blk)
        Fail(Error::BadSetting, "BBM table is larger than one block");
    for (int dut : kDuts) {
        const Bytes table = m_bbt.pages.Erased(dut), map = m_bbm.pages.Erased(dut);
        for (u32 index = 0; index < BadBlocks(dut).size(); ++index) {
            const u32 block = BadBlocks(dut)[index];
            UPDATE_BBT(block, table);
            if (block < ReplacementStart())
                UPDATE_BBM(block, map, FindReplacement(index, dut));
        }
        for (Bytes pages : {table, map}) {
            for (; !pages.empty(); pages = pages.subspan(m_page_bytes))
                InsertCodes(pages.first(m_page_bytes));
        }
    }
}

void BBMgr_Motorola_NAND::UPDATE_BBT(u32 block, Bytes table) const
{
    const u32 perPage = m_mainarea_sz_bytes * TwoBitTable::kBlocksPerByte;
    if (block / perPage >= m_bbt.pageCount)
        Fail(Error::BadSetting, "Bad BBT table");
    // A 16-bit word has its first four blocks in its low byte, which stands second.
    const u32 entry = block % perPage ^ (Is16Bit() ? TwoBitTable::kBlocksPerByte : 0);
    TwoBitTable::MarkBad(Slice(table, block / perPage * m_page_bytes, m_mainarea_sz_bytes), entry);
}

void BBMgr_Motorola_NAND::UPDATE_BBM(u32 block, Bytes map, u32 replacement) const
{
    const u32 perPage = m_mainarea_sz_bytes / kMapEntryBytes;
    PageWriter entry(map);
    entry.At(block / perPage * m_page_bytes + block % perPage * kMapEntryBytes);
    if (Is16Bit())
        entry.Be16(replacement - ReplacementStart());
    else
        entry.Le16(replacement - ReplacementStart());
}

void BBMgr_Motorola_NAND::InsertCodes(Bytes page) const
{
    const Bytes codes = page.subspan(m_mainarea_sz_bytes + kCodesAt);
    PageWriter writer(codes);
    for (u32 sector = 0; sector < Sectors(); ++sector)
        writer.Bytes(ECC_Hamming_3BYTE(Slice(page, sector * kSectorBytes, kSectorBytes), m_dev_word_size));
    if (Is16Bit())
        SwapPairs(codes);
}

std::array<u8, kCodeBytes> BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(ConstBytes sector, u32 width)
{
    const ecc::Hamming code = ecc::HammingOf(sector, width - 1);
    const u32 even = code.Even(12);
    return {u8(even), u8(code.odd), u8(code.odd >> 8 << 4 | even >> 8)};
}

/// Neither field is in word order on a 16-bit bus.
void BBMgr_Motorola_NAND::InsertTableMarker(u32 block, Bytes page) const
{
    PageWriter fields(page);
    fields.At(m_mainarea_sz_bytes + kInUseFlagAt).U8(0);
    fields.At(m_page_bytes - kMarkerBytes).Text(kMarkers[block - FirstTableBlock()]);
}

void BBMgr_Motorola_NAND::BlockNumTranslate(u32 logical, u32* physical)
{
    const bool replaceable = logical < (HasTables() ? FirstTableBlock() : ReplacementStart());
    for (int dut : kDuts) {
        const BadBlockList& bad = BadBlocks(dut);
        if (IsTableBlock(logical))
            physical[dut] = bad.GoodDown(m_dev_blocks - 1, logical - FirstTableBlock()).value_or(kUnmapped);
        else if (replaceable && bad.IsBad(logical))
            physical[dut] = FindReplacement(bad.CountBelow(logical), dut);
        else
            physical[dut] = logical;
    }
}

void BBMgr_Motorola_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (!IsTableBlock(block))
        return BBMgr_Skip::PageDataGet(block, page, mode, data, image);

    const Table& table = block - FirstTableBlock() < kBbtCopies ? m_bbt : m_bbm;
    mode = DATA_MODE_SET;
    for (int dut : kDuts) {
        if (page == 0)
            InsertTableMarker(block, table.pages.Page(dut));
        data[dut] = page < table.pageCount ? table.pages.Page(dut, page).data() : m_blankPage.data();
    }
    ShareErasedPages(mode, data, m_page_bytes);
}

} // namespace

BB_SCHEME(BBMgr_Motorola_NAND, 0xAE, "Motorola NAND");
