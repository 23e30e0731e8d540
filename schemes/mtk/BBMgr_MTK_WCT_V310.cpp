// Reading an IM file.

#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"

namespace {

constexpr u32 kHeaderBytes = 48;
constexpr u32 kTableEntryBytes = 16;
constexpr u32 kFdmVersion = 0x500;
constexpr u32 kEccVersion = 3;
constexpr u32 kImexVersion = 1;

} // namespace

struct BBMgr_MTK_WCT_V310::Header {
    explicit Header(ConstBytes bytes)
    {
        PageReader fields(bytes);
        pageBytes = fields.Le16();
        blockKilobytes = fields.Le16();
        ioWidth = fields.Skip(4).U8();
        featureSet = static_cast<u32>(fields.Le(3));
        fdmVersion = fields.Le16();
        eccVersion = fields.Le16();
        imexVersion = fields.Le32();
        bootTableOffset = fields.Skip(12).Le32();
        imageTableOffset = fields.Le32();
        controlOffset = fields.Le32();
        bootRegions = fields.Le16();
        images = fields.Le16();
    }

    u32 pageBytes, blockKilobytes, ioWidth;
    u32 featureSet, fdmVersion, eccVersion, imexVersion;
    u32 bootTableOffset, imageTableOffset, controlOffset;
    u32 bootRegions, images;
};

void BBMgr_MTK_WCT_V310::Initialize()
{
    MtkScheme::Initialize();
    m_positionMap = NewSocketMaps();
    m_scratchPage = NewBuffer(m_page_sz_bytes);
    for (HostBuffer& map : m_markMaps)
        map = NewBuffer(m_dev_blocks, 0);
    SelectBlocks(0, NumBlocksProgGet(), false);

    std::array<u8, kHeaderBytes> bytes;
    GetImageData(0, bytes, Span::DataOnly);
    const Header header(bytes);
    CheckHeader(header);
    m_bootRegions = ReadTable(header.bootTableOffset, header.bootRegions);
    const std::vector<tImage> images = ReadTable(header.imageTableOffset, header.images);
    const auto disks = std::ranges::find_if(images, [](const tImage& image) { return image.Has(tImage::kFileSystem); });
    m_codeImages.assign(images.begin(), disks);
    ReadControlList(header.controlOffset);

    InitCodeData();
    if (disks != images.end())
        InitFSData({disks, images.end()});
    EnableBlocks(m_bootRegions);
    EnableBlocks(m_codeImages);
    if (IsSelected(kRemarkBlock))
        Fail(Error::BadSetting, "DummyBlk shouldn't be programmed!");
    // The boot layout page names the second region as the start of the boot area.
    if (m_bootRegions.size() < 2)
        Fail(Error::BadSetting, "IM File has fewer than two boot regions");
    SelectBlock(kRemarkBlock, true);
    CommitSelection();
    ReadRemarkParameters();
}

void BBMgr_MTK_WCT_V310::GetImageData(u64 offset, Bytes target, Span span) const
{
    if (offset >= ImageOffset(m_dev_blocks) || target.empty()) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<u32>(offset),
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(target.data())), static_cast<u32>(target.size()));
        Fail(Error::BadSetting, "Invalid parameter for GetImageData.\n");
    }
    for (Bytes rest = target; !rest.empty();) {
        const auto column = static_cast<u32>(offset % m_page_sz_bytes);
        const std::size_t dataLeft = m_mainarea_sz_bytes - std::min(column, m_mainarea_sz_bytes);
        const Bytes piece = span == Span::Raw ? rest : rest.first(std::min(rest.size(), dataLeft));
        if (FetchImage(offset, piece) < piece.size())
            Fail(Error::BadSetting, "Size unmatch.\n");
        rest = rest.subspan(piece.size());
        offset += m_page_sz_bytes - column;
    }
    SwapBuff(target);
}

void BBMgr_MTK_WCT_V310::CheckHeader(const Header& header) const
{
    if (header.featureSet != 0 || header.fdmVersion != kFdmVersion || header.eccVersion != kEccVersion ||
        header.imexVersion != kImexVersion) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", header.featureSet,
                  header.fdmVersion, header.eccVersion, header.imexVersion);
        Fail(Error::BadSetting, "IM File is not supported");
    }
    if (header.blockKilobytes != m_pages_per_blk * m_mainarea_sz_bytes / 1024 ||
        header.pageBytes != m_mainarea_sz_bytes || header.ioWidth != m_dev_width) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", header.blockKilobytes,
                  header.pageBytes, header.ioWidth);
        Fail(Error::BadSetting, "IM File is unmatch with device");
    }
    if (Sectors() == 0 || Sectors() * kSectorSpareBytes > m_spare_sz_bytes)
        Fail(Error::BadSetting, "The device's pages do not divide into sectors of 512 + 16 bytes");
}

auto BBMgr_MTK_WCT_V310::ReadTable(u32 offset, u32 entries) const -> std::vector<tImage>
{
    const HostBuffer bytes = NewBuffer(entries * kTableEntryBytes);
    GetImageData(offset, bytes, Span::DataOnly);
    PageReader fields(bytes);
    std::vector<tImage> table(entries);
    for (tImage& image : table)
        image = {.start = fields.Le32(), .size = fields.Le32(), .attributes = fields.Le32(), .reserve = fields.Le32()};
    return table;
}

void BBMgr_MTK_WCT_V310::ReadControlList(u32 offset)
{
    std::array<u8, sizeof(u32)> size;
    GetImageData(offset, size, Span::DataOnly);
    m_ctrlInfo = NewBlockList(PageReader(size).Le32());
    GetImageData(u64{offset} + size.size(), BytesOf(m_ctrlInfo), Span::DataOnly);
    DecodeWords(m_ctrlInfo);
}

void BBMgr_MTK_WCT_V310::InitCodeData()
{
    m_uImage = mtk::CheckUpdateImages(m_codeImages, m_codeImages.size());
}

void BBMgr_MTK_WCT_V310::InitFSData(std::span<const tImage> disks)
{
    if (disks.empty())
        Fail(Error::BadSetting, "There is no need to make FS.\n");
    m_regions.clear();
    for (u32 disk = 0; disk < disks.size(); ++disk) {
        u32 block = disks[disk].start;
        u32 number = 0;
        do {
            MappedRegion region = ReadRegionHeader(block);
            region.tableBlocks = DivideRoundingUp(region.tableBytes, m_pages_per_blk * m_mainarea_sz_bytes);
            if (region.End() > disks[disk].End())
                Fail(Error::BadSetting, "IM File Error.\n");
            LoadRegion(region);
            SelectBlocks(region.TableStart(), region.End(), true);
            block = static_cast<u32>(region.End());
            m_regions.push_back({std::move(region), disk, number++});
        } while (block < disks[disk].End());
    }
}

void BBMgr_MTK_WCT_V310::EnableBlocks(std::span<const tImage> images)
{
    for (const tImage& image : images) {
        RequireProgrammable(image.start, image.End());
        SelectBlocks(image.start, image.End(), true);
    }
}

BB_SCHEME(BBMgr_MTK_WCT_V310, 0xE8, "MTK WCT/SE2/CS5 Style V310");
