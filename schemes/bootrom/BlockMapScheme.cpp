#include "schemes/bootrom/BlockMapScheme.h"

namespace {

constexpr u8 kSignature[] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr u32 kHeaderBytes = 32;
constexpr u16 kCopyMarks[] = {0x0000, 0xFFFF};
constexpr u16 kFiller = 0xFFFF;

/// A 16-bit device is bad when the low bytes of both spare words are marked. The list covers the first six words.
constexpr u32 kMarkWords = 6;
constexpr u32 kFirstMarkWord = 0;
constexpr u32 kSecondMarkWord = 2;

/// The exponent of the sizes from 32 KB to 2 MB. Any other size stands for itself, and the field cuts it to 16 bits.
u32 BlockSizeCode(u32 bytes)
{
    const bool hasCode = std::has_single_bit(bytes) && bytes >= (32 << 10) && bytes <= (2 << 20);
    return hasCode ? std::countr_zero(bytes) : bytes;
}

} // namespace

void BlockMapScheme::Initialize()
{
    m_blk_bad_max = m_dev_blocks * 24 / 1024;
    BadBlockMgr::Initialize();
    SetUpReserve();
    if (Is16Bit()) {
        m_SpecialBBMark = SpecialBBMarkDescriptor(kMarkWords, MARK_LOW_AND, {kFirstMarkWord, kSecondMarkWord});
        m_SpecialBBMark.EndAt(kMarkWords);
    }
    Log("Max user data size = %d bytes", m_page_sz_bytes * m_userBlocks * m_pages_per_blk);
}

void BlockMapScheme::SetUpReserve()
{
    if (m_img_blocks > m_dev_blocks)
        Fail(Error::BadSetting, "Image blks exceed device blks");
    // The user area starts at block 0.
    if (m_dev_blocks == 0)
        Fail(Error::BadSetting, "UBA area exceeds device size.");
    if (ReserveBlocks() > m_dev_blocks)
        Fail(Error::BadSetting, "RBA area exceeds device size.");
    if (ReserveStart() == 0)
        Fail(Error::BadSetting, "UBA start block is in RBA area.");
    if (ReserveBlocks() < kCopies)
        Fail(Error::BadSetting, "RBA area is too small for the two block map blocks.");
    if (m_img_blocks < ReserveBlocks())
        Fail(Error::BadSetting, "Image area is smaller than the RBA area.");

    m_mapPages = NewSocketPages(kCopies);
    m_blankPage = NewBuffer(m_page_sz_bytes);
    m_userBlocks = m_img_blocks - ReserveBlocks();
    SelectBlocks(m_userBlocks, m_userBlocks + kCopies, true);
    CommitSelection();
}

int BlockMapScheme::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    return BMPBufferGenerate();
}

u32 BlockMapScheme::EntriesPerPage() const
{
    return (m_mainarea_sz_bytes - kHeaderBytes) / sizeof(u32);
}

int BlockMapScheme::BMPBufferGenerate()
{
    const HostArray<u32> entries(*m_prog_api_p, std::max(ReserveBlocks(), EntriesPerPage()), kFree,
                                 "Malloc is not successful.");
    int stop = 0;
    for (int dut : kDuts) {
        stop |= CheckBadBlockCount(dut);
        entries.Fill(kFree);
        m_replacements.Clear(dut);
        const std::optional<u32> upperMapBlock = Allocate(dut, entries);
        stop |= CheckAllocation(dut, upperMapBlock);

        m_lowerMapBlock[dut] = upperMapBlock.value_or(FromTop(0)) - 1;
        m_mapPages.Erased(dut);
        for (u32 copy = 0; copy < kCopies; ++copy)
            WriteMapPage(m_mapPages.Page(dut, copy), copy, entries);
    }
    return stop;
}

int BlockMapScheme::CheckBadBlockCount(int dut) const
{
    const u32 count = BadBlocks(dut).size();
    const bool isUsualPage = m_mainarea_sz_bytes == 512 || m_mainarea_sz_bytes == 2048 || m_mainarea_sz_bytes == 4096;
    int stop = 0;
    if (count + kCopies > ReserveBlocks())
        stop |= Reject(dut, "Reserved block array too small, need:%d blocks on DUT%d \n", count, dut + 1);
    if (isUsualPage && count + kCopies > EntriesPerPage())
        stop |= Reject(dut, "Map table is too small for %d blocks on DUT%d \n", count, dut + 1);
    return stop;
}

/// Every block in use must be one of the reserve, and have its entry within the page.
int BlockMapScheme::CheckAllocation(int dut, std::optional<u32> upperMapBlock) const
{
    if (!upperMapBlock)
        return Reject(dut, "No two adjacent good blocks for the block map on DUT%d \n", dut + 1);

    u32 lastEntry = FromTop(*upperMapBlock) + 1;
    for (const Replacements::Entry& entry : m_replacements.Of(dut))
        lastEntry = std::max(lastEntry, FromTop(entry.replacement));
    if (lastEntry >= ReserveBlocks())
        return Reject(dut, "Block map or replacement blocks lie below the RBA area on DUT%d \n", dut + 1);
    if (lastEntry >= EntriesPerPage())
        return Reject(dut, "Block map or replacement blocks lie beyond the map table on DUT%d \n", dut + 1);
    return 0;
}

void BlockMapScheme::WriteMapPage(Bytes page, u32 copy, Entries entries)
{
    const Extent extent = HeaderExtent();
    u32 dataBlocks = extent.dataBlocks;
    u32 sizeCode = BlockSizeCode(m_mainarea_sz_bytes * m_pages_per_blk);
    u16 reserveBlocks = static_cast<u16>(extent.reserveBlocks);
    InsertParityBit(dataBlocks, kOddParity, 31);
    InsertParityBit(sizeCode, kOddParity, 15);
    InsertParityBit(reserveBlocks, kOddParity, 15);
    const u16 pageClass = m_mainarea_sz_bytes <= 512 ? 512 : 2048;

    PageWriter fields(page);
    fields.Bytes(kSignature);
    fields.Le32(dataBlocks).Le16(sizeCode).Le16(kCopyMarks[copy]);
    fields.Le32(dataBlocks).Le16(sizeCode).Le16(pageClass);
    fields.Le16(kFiller).Le16(reserveBlocks).Le16(reserveBlocks).Le16(kFiller);
    for (u32 entry : entries.first(EntriesPerPage()))
        fields.Le32(entry);
    if (Is16Bit())
        SwapPairs(page);
    ProtectMapPage(page);
}

void BlockMapScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical < m_userBlocks) {
        m_replacements.Translate(logical, physical);
        return;
    }
    for (int dut : kDuts)
        physical[dut] = m_lowerMapBlock[dut] + (logical - m_userBlocks);
}

void BlockMapScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block < m_userBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
    } else if (page == 0) {
        const u32 bmp_copy = block - m_userBlocks;
        Assert(bmp_copy < kCopies, "bmp_copy<2 && bmp_copy>=0");
        m_mapPages.Serve(mode, data, bmp_copy);
    } else {
        ServeAll(mode, data, m_blankPage.data());
    }
}
