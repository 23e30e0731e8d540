// The pages of an IM file as each socket gets them.

#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"
#include "schemes/mtk/SectorBch.h"

namespace {

// In the first block of the first boot region
constexpr u32 kBootLayoutPage = 1;
constexpr u32 kBootAreaOffset = 12;
constexpr u32 kBootRecordsOffset = 28;
constexpr u32 kBootRecordBytes = 20;

// In the first block of the first code image
enum CodePage : u32 { kCbrPage = 0, kListPage = 2, kSpacePage = 3 };
constexpr u32 kCbrFirstBlockOffset = 64;
constexpr u32 kListAreaOffset = 20;
constexpr u32 kListRecordsOffset = 36;
constexpr u32 kListRecordBytes = 16;
constexpr u32 kSpaceRecords = 20;

} // namespace

void BBMgr_MTK_WCT_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    const ConstBytes source(ImagePage(block, page, image), m_page_sz_bytes);
    if (block == kRemarkBlock) {
        const Bytes remark = m_pages.Erased(0);
        if (page == 0)
            MakeRemarkPage(remark);
        return ServeAll(mode, data, remark.data());
    }

    const PageMaker makeLayout = LayoutPage(block, page);
    const Region* region = TableRegion(block, page);
    // The first socket that needs a page of its own is the first to get fresh parity; all behind it get that too.
    int firstOwn = 0;
    while (firstOwn < MAX_SOCKET_NUM && !makeLayout && !(region && region->blocks.IsPatched(firstOwn)))
        ++firstOwn;
    if (firstOwn != 0) {
        ConvertFormat(m_pages.Page(0), source);
        ServeAll(mode, data, m_pages.Page(0).data());
    }

    for (int dut = firstOwn; dut < MAX_SOCKET_NUM; ++dut) {
        PageWriter(m_scratchPage).Bytes(source);
        SwapBuff(m_scratchPage);
        const Bytes main = MainArea(m_scratchPage);
        if (region && region->blocks.IsPatched(dut))
            region->blocks.PatchTablePage(main, PageOf(block - region->blocks.TableStart()) + page, dut);
        else if (makeLayout)
            makeLayout(main, dut);
        EncodePage(m_pages.Page(dut), m_scratchPage);
        SwapBuff(m_pages.Page(dut));
        mode = DATA_MODE_SET;
        data[dut] = m_pages.Page(dut).data();
    }
}

void BBMgr_MTK_WCT_V310::ConvertFormat(Bytes target, ConstBytes source) const
{
    PageReader data(source);
    PageReader spare(source.subspan(m_mainarea_sz_bytes));
    PageWriter page(target);
    for (u32 sector = 0; sector < Sectors(); ++sector)
        page.Bytes(data.Bytes(kSectorBytes)).Bytes(spare.Bytes(kSectorSpareBytes));
    page.Fill(kErased, target.size() - page.Position());
}

void BBMgr_MTK_WCT_V310::EncodePage(Bytes target, ConstBytes source) const
{
    ConvertFormat(target, source);
    for (u32 sector = 0; sector < Sectors(); ++sector)
        make_ecc_512_4bit_v31(target.subspan(sector * kCodedSectorBytes).first<kCodedSectorBytes>());
}

auto BBMgr_MTK_WCT_V310::LayoutPage(u32 block, u32 page) const -> PageMaker
{
    const auto startsHere = [&](const tImage& image) { return image.start == block && image.size != 0; };
    if (startsHere(m_bootRegions[0]) && page == kBootLayoutPage)
        return std::bind_front(&BBMgr_MTK_WCT_V310::MakeBRLYTPage, this);

    const auto image = std::ranges::find_if(m_codeImages, startsHere);
    if (image == m_codeImages.end())
        return {};
    if (image != m_codeImages.begin())
        return MakeMappingTablePage(*image, page);
    switch (page) {
    case kCbrPage:
        return std::bind_front(&BBMgr_MTK_WCT_V310::MakeCBRPage, this);
    case kListPage:
        return std::bind_front(&BBMgr_MTK_WCT_V310::MakeListPage, this);
    case kSpacePage:
        return std::bind_front(&BBMgr_MTK_WCT_V310::MakeSpacePage, this);
    default:
        return {};
    }
}

auto BBMgr_MTK_WCT_V310::MakeMappingTablePage(const tImage& image, u32 page) const -> PageMaker
{
    const auto list = mtk::BlockListPage::Find(image, page, m_mainarea_sz_bytes / sizeof(u32));
    if (!image.Has(tImage::kBlockList | tImage::kRotated) || !list || list->entries == 0)
        return {};
    return [this, list](Bytes main, int dut) { list->Write(main, m_positionMap, dut); };
}

auto BBMgr_MTK_WCT_V310::TableRegion(u32 block, u32 page) const -> const Region*
{
    for (const Region& region : m_regions) {
        if (block < region.blocks.TableStart() || block >= region.blocks.DataStart())
            continue;
        if (page == 0)
            dbgprintf("PageDataGet disk %d region %d\n", region.disk, region.number);
        const u64 pagesBefore = PageOf(block - region.blocks.TableStart()) + page;
        return pagesBefore * m_mainarea_sz_bytes < region.blocks.tableBytes ? &region : nullptr;
    }
    return nullptr;
}

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(Bytes main, int dut) const
{
    const Socket& socket = m_sockets[dut];
    PageWriter layout(main);
    layout.At(kBootAreaOffset).Le32(PageOf(socket.boot[1].first)).Le32(PageOf(socket.MainAreaStart()));
    for (u32 index = 1; index < socket.boot.size(); ++index) {
        layout.At(kBootRecordsOffset + (index - 1) * kBootRecordBytes);
        layout.Le32(PageOf(socket.boot[index].first)).Le32(PageOf(socket.boot[index].end));
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(Bytes main, int dut) const
{
    PageWriter(main).At(kCbrFirstBlockOffset).Le32(m_sockets[dut].MainAreaStart());
}

void BBMgr_MTK_WCT_V310::MakeListPage(Bytes main, int dut) const
{
    const Socket& socket = m_sockets[dut];
    PageWriter list(main);
    list.At(kListAreaOffset).Le32(socket.MainAreaStart() - 1).Le32(socket.MainAreaStart()).Le32(socket.code[0].end - 1);
    for (u32 index = 1; index < m_codeImages.size(); ++index) {
        if (m_codeImages[index].Has(tImage::kUImage | tImage::kBImage))
            continue;
        list.At(kListRecordsOffset + index * kListRecordBytes);
        list.Le32(PageOf(socket.code[index].first)).Le32(PageOf(socket.code[index].end) - 1);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(Bytes main, int dut) const
{
    using Slot = mtk::SpacePage::Slot;
    const auto first = [&](u32 index) { return static_cast<u32>(m_sockets[dut].code[index].first); };
    const auto last = [&](u32 index) { return static_cast<u32>(m_sockets[dut].code[index].usedEnd - 1); };
    const auto lastImage = static_cast<u32>(m_codeImages.size() - 1);

    mtk::SpacePage space(main);
    if (m_uImage)
        space.SetSlot(Slot::UImage, first(*m_uImage), last(*m_uImage));
    if (m_codeImages[lastImage].Has(tImage::kBImage))
        space.SetSlot(Slot::BImage, first(lastImage), last(lastImage));
    for (u32 index = 1; index <= std::min(lastImage, kSpaceRecords); ++index) {
        if (!m_codeImages[index].Has(tImage::kUImage | tImage::kBImage))
            space.SetRecord(index - 1, first(index), last(index), m_codeImages[index].reserve);
    }
    space.WriteChecksum();
}
