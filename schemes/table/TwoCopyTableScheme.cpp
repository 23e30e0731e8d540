/*
 * Builds two copies of a bad-block table per socket in memory and serves them to the host in place
 * of image data. ReserveTables takes the work space, MapBlocks maps the table blocks and fills
 * that space, and PageDataGet hands out pointers into it, so they have to run in this order.
 */
#include "schemes/table/TwoCopyTableScheme.h"

#include "ecc/Hamming.h"

namespace {

enum : u32 { kHeaderPage, kMapPage, kPagesPerCopy };

/// The check words take the start of the spare area.
constexpr u32 kMarkOffset = 48;
constexpr u32 kCheckedBytes = 256;

// The header. Its other bytes are 0.
constexpr u32 kHeaderBytes = 31;
constexpr u32 kCopyNumberAt = 8;
constexpr u32 kConstantAt = 13;
constexpr u8 kConstant = 2;
constexpr u32 kBadCountAt = 16;

} // namespace

TwoCopyTableScheme::TwoCopyTableScheme(const BB_SCHEME_PARAMS& params) : TablePartitionScheme(params)
{
    // One page of 2048 bytes with four entries to a byte covers at most 8192 blocks.
    RequireGeometry(m_page_size == kLargeMainBytes && !Is16Bit() &&
                    m_dev_blocks <= kLargeMainBytes * TwoBitTable::kBlocksPerByte);
    m_bb_mark_offset = kMarkOffset;
}

void TwoCopyTableScheme::ReserveTables()
{
    for (u32 copy = 0; copy < kCopies; ++copy)
        SelectBlock(m_dev_blocks - 1 - copy, true);
    CommitSelection();
    m_workSpace = WorkSpace(MAX_SOCKET_NUM * kCopies * kPagesPerCopy *
                            std::max(m_page_bytes, kLargeMainBytes + kLargeSpareBytes));
}

Bytes TwoCopyTableScheme::TablePage(int dut, u32 copy, u32 page) const
{
    // Pages are ordered by socket, then copy, then page: socket 1, copy 1, page 0 starts 6 pages
    // into the work space.
    return Slice(m_workSpace, ((dut * kCopies + copy) * kPagesPerCopy + page) * m_page_bytes, m_page_bytes);
}

void TwoCopyTableScheme::MapBlocks()
{
    m_BlockMap.Clear();
    const u32 last = m_dev_blocks - 1;
    for (int dut : kDuts) {
        MapImage(dut);
        for (u32 copy = 0; copy < kCopies; ++copy) {
            // Set after MapImage, so that the table wins over an image mapping of the same logical
            // block. With 1022 bad on a device of 1024 blocks, copy 0 goes to 1023 and copy 1 to
            // 1021.
            m_BlockMap.Set(dut, last - copy, BadBlocks(dut).GoodDown(last, copy).value_or(kUnmapped));
            BuildCopy(dut, copy);
        }
    }
}

void TwoCopyTableScheme::BuildCopy(int dut, u32 copy) const
{
    const Bytes header = TablePage(dut, copy, kHeaderPage), map = TablePage(dut, copy, kMapPage);
    std::ranges::fill(header, kErased);
    // An erased entry means good, so MarkBadBlocks has to touch the bad ones alone.
    std::ranges::fill(map, kErased);

    PageWriter fields(header);
    fields.Fill(0, kHeaderBytes).At(0).Text("BBT");
    fields.At(kCopyNumberAt).U8(copy).At(kConstantAt).U8(kConstant).At(kBadCountAt).Le32(BadBlocks(dut).size());
    MarkBadBlocks(map.first(kLargeMainBytes), BadBlocks(dut));

    // Comes last because the check words cover the finished main area. Its 2048 bytes give 8
    // words, 16 bytes of spare, well short of the mark at offset 48.
    for (Bytes page : {header, map})
        NAND_m_Ecc1Calculate(page.first(kLargeMainBytes), page.subspan(kLargeMainBytes));
}

void TwoCopyTableScheme::NAND_m_Ecc1Calculate(ConstBytes data, Bytes out)
{
    constexpr u32 kEvenParitiesAt = 12;
    constexpr u32 kGuardedBits = 0x27FE; // 1 to 10, and 13
    constexpr u32 kGuardAt = 15;

    PageWriter words(out);
    // A tail of fewer than 256 bytes gets no check word.
    for (; data.size() >= kCheckedBytes; data = data.subspan(kCheckedBytes)) {
        const ecc::Hamming code = ecc::HammingOf(data.first(kCheckedBytes));
        const u32 word = code.odd | code.Even(2) << kEvenParitiesAt;
        // Bit 15 is set when an odd number of the guarded bits is set.
        words.Le16(word | (std::popcount(word & kGuardedBits) & 1) << kGuardAt);
    }
}

void TwoCopyTableScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    // Block m_dev_blocks - 1 is copy 0 and the one below it copy 1. Image blocks give larger
    // numbers and, like the table blocks' further pages, go to the base class.
    const u32 copy = m_dev_blocks - 1 - block;
    if (copy >= kCopies || page >= kPagesPerCopy)
        return TablePartitionScheme::PageDataGet(block, page, mode, data, image);
    mode = DATA_MODE_SET;
    for (int dut : kDuts)
        data[dut] = TablePage(dut, copy, page).data();
}
