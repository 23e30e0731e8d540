// The pages that a partitioned layout patches for each socket.

#include "schemes/mtk/MtkPartitionedScheme.h"

namespace {

// The boot page holds the same record eight times.
constexpr u32 kBootRecords = 8;
constexpr u32 kBootRecordBytes = 64;
constexpr u32 kBootCheckWordOffset = 24;
constexpr u32 kBootBlocksOffset = 50;
constexpr u32 kBootBlocks = 6;

enum SuperBlockPage : u32 { kHeaderPage, kSpacePage, kListPage };

constexpr u32 kListRecords = 10;
constexpr u32 kListRecordBytes = 16;
constexpr u32 kListBlockOffset = 8;
constexpr u32 kListTagOffset = 12;

constexpr u32 kSpaceRecords = 14;

constexpr u32 kMarkerValueOffsets[] = {64, 320};

} // namespace

void MtkPartitionedScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    PageMaker make;
    if (block == m_bootBlock && page == 0)
        make = std::bind_front(&MtkPartitionedScheme::MakeBootRecordPage, this);
    else
        make = block < m_FS_Start ? CodeAreaPage(block, page) : FileSystemPage(block, page);
    if (!make)
        return;

    for (int dut : kDuts) {
        const Bytes copy = m_pages.CopyOf(dut, data[0]);
        SwapBuff(copy);
        make(copy, dut);
        SwapBuff(copy);
    }
    m_pages.Serve(mode, data);
}

auto MtkPartitionedScheme::CodeAreaPage(u32 block, u32 page) const -> PageMaker
{
    if (block == m_partitions[ControlPartition()].start) {
        if (PageMaker make = ControlPage(page))
            return make;
    }
    return BlockListPage(block, page);
}

auto MtkPartitionedScheme::ControlPage(u32 page) const -> PageMaker
{
    if (page == (m_style == Style::Table ? m_pages_per_blk - 1 : kListPage))
        return std::bind_front(&MtkPartitionedScheme::MakeListPage, this);
    if (m_style != Style::Table && page == kSpacePage)
        return std::bind_front(&MtkPartitionedScheme::MakeSpacePage, this);
    if (m_style != Style::Table && page == kHeaderPage)
        return [this](Bytes copy, int) { MakeListHeaderPage(copy); };
    return {};
}

auto MtkPartitionedScheme::BlockListPage(u32 block, u32 page) const -> PageMaker
{
    const auto owner = std::ranges::find(m_blockListOwners, block, &Partition::start);
    if (owner == m_blockListOwners.end())
        return {};
    const auto list = mtk::BlockListPage::Find(*owner, page, m_blockListEntries);
    if (!list)
        return {};
    return [this, list](Bytes copy, int dut) {
        list->Write(MainArea(copy), BlockValues(), dut);
        WriteTableSpare(copy);
    };
}

auto MtkPartitionedScheme::FileSystemPage(u32 block, u32 page) const -> PageMaker
{
    if (!m_regionArea || page != 0 || block < MarkersStart() || block >= MarkersEnd())
        return {};
    const auto region = static_cast<u32>(block - MarkersStart());
    return [this, region](Bytes copy, int dut) { MakeMarkerPage(copy, dut, region); };
}

void MtkPartitionedScheme::MakeBootRecordPage(Bytes page, int dut) const
{
    const u32 checkWord = BootCheckWord(dut);
    for (u32 index = 0; index < kBootRecords; ++index) {
        const Bytes record = Slice(MainArea(page), index * kBootRecordBytes, kBootRecordBytes);
        PageWriter fields(record);
        fields.At(kBootCheckWordOffset).Le32(PageReader(record).At(kBootCheckWordOffset).Le32() ^ checkWord);
        fields.At(kBootBlocksOffset);
        for (u32 block = m_bootBlock + 1; block <= m_bootBlock + kBootBlocks; ++block)
            fields.Le16(block < m_bootEnd ? m_blockMap.Get(dut, block) : 0);
    }
    WriteTableSpare(page);
}

// The only generated page that keeps the image's spare area.
void MtkPartitionedScheme::MakeListHeaderPage(Bytes page) const
{
    PageWriter(MainArea(page)).Text("MTK_FOTA_SUPER_BLOCK_HEADER_V01");
}

void MtkPartitionedScheme::MakeSpacePage(Bytes page, int dut) const
{
    using Slot = mtk::SpacePage::Slot;
    const auto first = [&](u32 index) { return BlockValues().Get(dut, m_partitions[index].start); };
    const auto last = [&](u32 index) { return BlockValues().Get(dut, m_partitions[index].Last()); };
    const u32 firstIndex = ControlPartition() + 1;

    mtk::SpacePage space(MainArea(page));
    space.SetCount(RecordCount(firstIndex));
    space.ClearRecords();
    for (u32 index = firstIndex; index < firstIndex + kSpaceRecords; ++index) {
        if (HasRecord(index))
            space.SetRecord(index - firstIndex, first(index), last(index), m_partitions[index].reserve);
    }
    if (m_uImage)
        space.SetSlot(Slot::UImage, first(*m_uImage), last(*m_uImage));
    if (m_bImage)
        space.SetSlot(Slot::BImage, first(*m_bImage), last(*m_bImage));
    space.WriteChecksum();
    WriteTableSpare(page);
}

void MtkPartitionedScheme::MakeListPage(Bytes page, int dut) const
{
    const u32 firstIndex = m_style == Style::Table ? 1 : 2;
    PageWriter list(MainArea(page));
    for (u32 record = 0; record < kListRecords; ++record) {
        const u32 index = firstIndex + record;
        if (IsLeftOut(index))
            continue;
        const Partition& partition = m_partitions[index];
        const u32 value = HasRecord(index) ? BlockValues().Get(dut, partition.start) : 0;
        const bool listsItself = m_style == Style::ExHeader && index == ControlPartition();
        list.At(record * kListRecordBytes + kListBlockOffset).Le32(listsItself ? 0 : value);
        if (partition.Has(Partition::kBlockList | Partition::kResource))
            list.At(record * kListRecordBytes + kListTagOffset)
                .Text(partition.Has(Partition::kBlockList) ? "ENFB" : "RESB");
        if (HasRecord(index) && partition.Has(Partition::kLeadsList))
            list.At(kListBlockOffset).Le32(value);
    }
    list.At(kListRecords * kListRecordBytes).Le(RecordCount(firstIndex), m_listCountBytes);
    WriteTableSpare(page);
}

void MtkPartitionedScheme::MakeMarkerPage(Bytes page, int dut, u32 region) const
{
    const u32 bad = BadBlocksInRegion(dut, region);
    const u32 unusable = bad + kRegionOverhead;
    if (m_tracesRegions)
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", dut, region, bad, unusable);
    if (m_patternPage)
        PageWriter(page).Bytes(m_patternPage);
    for (u32 offset : kMarkerValueOffsets)
        PageWriter(MainArea(page)).At(offset).Le32(unusable);
    m_spareFormat.WriteMarker(MainArea(page), SpareArea(page), unusable);
}
