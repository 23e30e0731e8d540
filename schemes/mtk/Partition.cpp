/*
 * Checks the order of update images and lays out two kinds of generated page: block lists, which
 * Find measures and Write fills from a socket's map, and the space page. SpacePage writes straight
 * into the caller's buffer, so ClearRecords has to come before SetRecord, and WriteChecksum after
 * everything it is to cover.
 */
#include "schemes/mtk/Partition.h"

namespace mtk {

std::optional<u32> CheckUpdateImages(std::span<const Partition> codeImages, std::size_t examined)
{
    std::optional<u32> uImage;
    for (u32 index = 0; index < examined; ++index) {
        if (codeImages[index].Has(Partition::kBImage) && index + 1 != codeImages.size())
            Fail(Error::BadSetting, "B-Image is not the last code image");
        if (!codeImages[index].Has(Partition::kUImage))
            continue;
        // The whole span's last image decides, even when it lies beyond the `examined` ones.
        if (!codeImages.back().Has(Partition::kBImage))
            Fail(Error::BadSetting, "U-Image is not the last code image");
        uImage = index;
    }
    return uImage;
}

std::optional<BlockListPage> BlockListPage::Find(const Partition& partition, u32 page, u32 entriesPerPage)
{
    const u32 firstPage = partition.Has(Partition::kListFromPage1) ? 1 : 0;
    if (page < firstPage)
        return std::nullopt;
    // With 600 blocks and 512 entries a page, the first list page gets 512 entries, the second 88,
    // and the third nothing, as 1024 exceeds 600.
    const u64 before = u64{page - firstPage} * entriesPerPage;
    if (before > partition.size)
        return std::nullopt;
    return BlockListPage{partition.start + before + 1,
                         static_cast<u32>(std::min<u64>(entriesPerPage, partition.size - before))};
}

void BlockListPage::Write(Bytes main, const SocketMaps& values, int dut) const
{
    PageWriter list(main);
    for (u32 entry = 0; entry < entries; ++entry)
        list.Le32(values.Get(dut, static_cast<u32>(firstBlock + entry)));
}

namespace {

// The two slots interrupt the records after the tenth.
constexpr u32 kCountOffset = 4;
constexpr u32 kRecordsOffset = 8;
constexpr u32 kRecordBytes = 12;
constexpr u32 kRecordsBeforeSlots = 10;
// 8 + 10 * 12 = 128, the offset of Slot::UImage; record 10 thus starts at 144, behind both slots.
constexpr u32 kSlotsOffset = kRecordsOffset + kRecordsBeforeSlots * kRecordBytes;
constexpr u32 kSlotsBytes = 16;
constexpr u32 kChecksumOffset = 268;

} // namespace

SpacePage::SpacePage(Bytes main) : m_main(main), m_writer(main)
{
    m_writer.At(kSlotsOffset).Fill(kErased, kSlotsBytes);
}

void SpacePage::SetCount(u32 count)
{
    m_writer.At(kCountOffset).Le32(count);
}

void SpacePage::ClearRecords()
{
    AtRecord(0).Fill(0, kSlotsOffset - kRecordsOffset);
    AtRecord(kRecordsBeforeSlots).Fill(0, kChecksumOffset - kSlotsOffset - kSlotsBytes);
}

// The third word is the last block the image may grow to: first 20, last 24 and reserve 8 give 27,
// reserve 0 gives 24.
void SpacePage::SetRecord(u32 index, u32 first, u32 last, u32 reserve)
{
    AtRecord(index).Le32(first).Le32(last).Le32(reserve ? first + reserve - 1 : last);
}

void SpacePage::SetSlot(Slot slot, u32 first, u32 last)
{
    m_writer.At(static_cast<u32>(slot)).Le32(first).Le32(last);
}

void SpacePage::WriteChecksum()
{
    u32 sum = 0;
    // Adds the 67 words at offsets 0 to 264, slots included.
    for (PageReader words(m_main); words.Position() < kChecksumOffset;)
        sum += words.Le32();
    m_writer.At(kChecksumOffset).Le32(sum);
}

PageWriter& SpacePage::AtRecord(u32 index)
{
    return m_writer.At(kRecordsOffset + index * kRecordBytes + (index < kRecordsBeforeSlots ? 0 : kSlotsBytes));
}

} // namespace mtk
