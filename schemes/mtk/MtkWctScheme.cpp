#include "schemes/mtk/MtkWctScheme.h"

namespace {

constexpr u32 kFormat5Version = 0x500;
constexpr u32 kVariantMask = 0x03;
enum Variant : u32 { kVariantExHeader = 1, kVariantSuperBlock = 2, kVariantTable = 3 };
constexpr u32 kNoFileSystem = 0xFFFFFFFF;

/// The image's block table starts with a count.
constexpr u32 kBlockTableEntries = 4;
/// The positions that stay free behind the super block, when partition 3 follows it directly.
constexpr u32 kSuperBlockSpares = 5;
constexpr u32 kPartitionBehindSuperBlock = 3;

// The extended header lists the blocks of the second boot loader, partition 1.
constexpr u32 kExHeaderListOffset = 32;
constexpr u32 kExHeaderListEntries = 10;
constexpr u32 kExHeaderEntryBytes = 8;
constexpr u32 kExHeaderLastBlockOffset = 108;

/// Each entry takes the value of the next, and the last that of the first.
void Rotate(std::span<u32> entries)
{
    if (!entries.empty())
        std::ranges::rotate(entries, entries.begin() + 1);
}

} // namespace

MtkWctScheme::MtkWctScheme(const BB_SCHEME_PARAMS& params, u32 ignored)
    : MtkPartitionedScheme(params, /*swapsPairs*/ true), m_ignoredAttributes(ignored)
{
    m_spareFormat.largePage = m_mainarea_sz_bytes == mtk::SpareFormat::kLargePage;
    m_blockListEntries = m_mainarea_sz_bytes / sizeof(u32);
}

// Setting up

void MtkWctScheme::Initialize()
{
    MtkScheme::Initialize();
    ReadVariant();
    if (IsFormat5()) {
        const u32 blocks = Required("Ex-Header Block");
        m_exHeaderBlocks = {blocks & 0xFFFF, blocks >> 16};
        m_exHeaderAddress = Required("Ex-Header Addr");
        m_positionMap = NewSocketMaps();
    } else {
        m_ignoredAttributes |= Partition::kFileSystem | Partition::kListFromPage1 | Partition::kRotated;
        ReadRegionArea();
    }
    ReadPartitions();
    FindBlockListOwners();

    SelectBlocks(0, m_bootBlock, false);
    if (m_regionArea)
        SelectRegionMarkers();
    MakeFSData();
    SelectCodePartitions();
    CommitSelection();

    m_describedEnd = m_num_code_partitions;
    if (m_num_code_partitions != 0)
        FindUpdateImages();
}

void MtkWctScheme::ReadVariant()
{
    const bool format5 = Required("FMD Version") == kFormat5Version;
    m_spareFormat.secondCode = Required("ECC Version") == mtk::SpareFormat::kSecondCodeVersion;
    const u32 variant = Required("Feature set") & kVariantMask;
    m_mapTableOffset = Required("Map Table Offset");

    if (variant == 0)
        Fail(Error::BadSetting, "\"Feature set\" names no layout variant");
    m_style = variant == kVariantTable        ? Style::Table
              : variant == kVariantSuperBlock ? Style::SuperBlock
                                              : Style::ExHeader;
    if (variant == kVariantExHeader && !format5)
        Fail(Error::BadSetting, "Format 3 does not use FMD4x \n");
    if (variant != kVariantExHeader && format5)
        Fail(Error::BadSetting, Format("Layout variant %u does not go with \"FMD Version\" 0x500", variant));
}

void MtkWctScheme::ReadRegionArea()
{
    const u32 start = Required("FielSystem Start Block");
    if (start == kNoFileSystem)
        return;
    m_FS_Start = start;
    m_regionArea = {.physicalStart = Required("FielSystem Start Physical Block"),
                    .physicalBlocks = Required("FileSystem Physical number of Blocks"),
                    .dataBlocks = ImageWord(m_mapTableOffset),
                    .positionsOffset = u64{m_mapTableOffset} + kBlockTableEntries};

    if (m_mapTableOffset < m_page_sz_bytes)
        Fail(Error::BadSetting, "\"Map Table Offset\" leaves no room for the pattern page before it");
    m_patternPage = NewBuffer(m_page_sz_bytes);
    ReadImage(m_mapTableOffset - m_page_sz_bytes, m_patternPage);
}

void MtkWctScheme::ReadPartitions()
{
    m_partitionCount = Required("Max Partitions");
    if (m_partitionCount == 0)
        Fail(Error::BadSetting, "Image Error: Number of Partitions set to 0.");
    if (m_partitionCount > kMaxPartitions)
        Fail(Error::BadSetting, Format("\"Max Partitions\" is above %u", kMaxPartitions));

    m_num_code_partitions = m_partitionCount;
    for (u32 index = 0; index < m_partitionCount; ++index) {
        const auto field = [&](const char* name) {
            return Required(Format("MTK Partition %d %s", index, name).c_str());
        };
        Partition& partition = m_partitions[index];
        partition = {.start = field("Start"),
                     .size = field("Size"),
                     .attributes = field("Attribute") & ~m_ignoredAttributes,
                     .reserve = field("Max Blks")};
        CheckPartitionStart(partition);
        if (partition.Has(Partition::kFileSystem) && index < m_num_code_partitions) {
            m_num_code_partitions = index;
            m_FS_Start = std::min(partition.start, m_dev_blocks);
        }
    }
    m_bootBlock = m_partitions[0].start;
    m_bootEnd = m_partitions[1].start;
}

void MtkWctScheme::FindBlockListOwners()
{
    // The boot loaders, the control pages and the primary image have none.
    const u32 first = m_style == Style::Table ? 2 : m_style == Style::SuperBlock ? 3 : 4;
    m_blockListOwners.clear();
    for (u32 index = first; index < m_num_code_partitions; ++index) {
        if (m_partitions[index].Has(Partition::kBlockList | Partition::kRotated))
            m_blockListOwners.push_back(m_partitions[index]);
    }
}

void MtkWctScheme::SelectCodePartitions() const
{
    const auto code = CodePartitions();
    for (auto partition = code.begin(); partition != code.end(); ++partition) {
        const auto next = std::find_if(partition + 1, code.end(), std::mem_fn(&Partition::IsUsed));
        SelectBlock(partition->start, true);
        SelectBlocks(partition->End(), next != code.end() ? next->start : m_FS_Start, false);
    }
}

// Each partition behind the code is a disk: regions, one behind the other.
void MtkWctScheme::MakeFSData()
{
    m_regions.clear();
    for (u32 index = m_num_code_partitions; index < m_partitionCount; ++index) {
        const Partition& disk = m_partitions[index];
        for (u64 block = disk.start; disk.IsUsed() && block < disk.End(); block = m_regions.back().End()) {
            MappedRegion& region = m_regions.emplace_back(ReadRegionHeader(static_cast<u32>(block)));
            LoadRegion(region);
            SelectBlocks(region.start, region.TableStart(), false);
            SelectBlocks(region.TableStart(), region.DataStart(), true);
        }
    }
}

// Placing

int MtkWctScheme::FMD4MapBlocks(int dut) const
{
    MapCodeArea(dut, m_num_code_partitions);
    if (!m_regionArea)
        return 0;

    const std::span<const u32> map = m_blockMap.Of(dut);
    const auto lastCode = std::find_if(map.rbegin(), map.rend(), [](u32 block) { return block != kUnmapped; });
    if (lastCode != map.rend() && m_regionArea->physicalStart < *lastCode)
        return Reject(dut, "FS Image start after %d, on DUT%d, currently %d \n", m_regionArea->physicalStart,
                      SocketOf(dut), *lastCode);
    return MapRegionArea(dut);
}

int MtkWctScheme::FMD5MapBlocks(int dut)
{
    std::ranges::fill(m_positionMap.Of(dut), kUnmapped);
    MapSkipping(dut, m_bootBlock, m_partitions[0].End(), 0);
    if (!MapCodeByBlockTable(dut))
        return RejectUnfit(dut, "The image's block table has no place for the code");
    MakeExHeaderPage(dut);
    return MapRegions(dut);
}

// The code goes on in the block table behind the entry of the boot loader's last block.
bool MtkWctScheme::MapCodeByBlockTable(int dut) const
{
    const u32 lastBoot = m_blockMap.Get(dut, m_partitions[0].Last());
    u64 position = 0;
    while (position < m_dev_blocks && GetBlkDataInFile(position) != lastBoot)
        ++position;
    if (lastBoot == kUnmapped || position++ == m_dev_blocks)
        return false;

    for (u32 index = 1; index < m_num_code_partitions; ++index) {
        const Partition& before = m_partitions[index - 1];
        if (index >= 2 && before.IsUsed() && before.reserve != 0)
            position = u64{m_positionMap.Get(dut, before.start)} + before.reserve;
        if (before.IsUsed() && before.End() == m_partitions[kPartitionBehindSuperBlock].start)
            position += kSuperBlockSpares;
        if (!MapPartitionByBlockTable(dut, m_partitions[index], position))
            return false;
    }
    return true;
}

bool MtkWctScheme::MapPartitionByBlockTable(int dut, const Partition& partition, u64& position) const
{
    for (u32 block = partition.start; block < std::min<u64>(partition.End(), m_dev_blocks); ++position) {
        if (position >= m_dev_blocks)
            return false;
        const u32 physical = GetBlkDataInFile(position);
        if (!BadBlocks(dut).IsBad(physical)) {
            MapBlock(dut, block, physical);
            m_positionMap.Set(dut, block++, static_cast<u32>(position));
        }
    }
    if (partition.Has(Partition::kRotated)) {
        Rotate(partition.EntriesIn(m_blockMap.Of(dut)));
        Rotate(partition.EntriesIn(m_positionMap.Of(dut)));
    }
    return true;
}

int MtkWctScheme::MapRegions(int dut)
{
    for (MappedRegion& region : m_regions) {
        const u32 tablePages = std::min(DivideRoundingUp(region.tableBytes, m_mainarea_sz_bytes), m_pages_per_blk);
        const MappedRegion::Rules rules = {.tableRoom = u64{tablePages} * m_mainarea_sz_bytes,
                                           .tableMayTakeCursor = false};
        switch (region.Place(dut, BadBlocks(dut), m_blockMap, rules)) {
        case MappedRegion::Shortage::None:
            break;
        case MappedRegion::Shortage::Replacement:
            return RejectUnfit(dut, Format("The FS region at block %u cannot replace a bad block", region.start));
        case MappedRegion::Shortage::TableBlock:
            return Reject(dut, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", SocketOf(dut));
        }
    }
    return 0;
}

std::vector<u32> MtkWctScheme::RegionPageBlocks() const
{
    if (!IsFormat5())
        return MtkPartitionedScheme::RegionPageBlocks();
    std::vector<u32> blocks;
    for (const MappedRegion& region : m_regions) {
        if (const std::optional<u32> block = region.FirstTableBlock())
            blocks.push_back(*block);
    }
    return blocks;
}

// Unlike every other table of the image, this one is addressed without the spare areas.
u32 MtkWctScheme::GetBlkDataInFile(u64 position) const
{
    const u64 address = u64{m_mapTableOffset} + kBlockTableEntries + position * sizeof(u32);
    return ImageWord(address + address / m_mainarea_sz_bytes * m_spare_sz_bytes);
}

// Pages

void MtkWctScheme::GetExtBlkData(ExHeader& header) const
{
    const u32 page = m_exHeaderAddress / m_mainarea_sz_bytes;
    const u32 offset = m_exHeaderAddress % m_mainarea_sz_bytes;
    const u32 inFirstPage = std::min(kExHeaderBytes, m_mainarea_sz_bytes - offset);
    ReadImage(ImageOffset(m_exHeaderBlocks[0], page) + offset, std::span(header).first(inFirstPage));
    ReadImage(ImageOffset(m_exHeaderBlocks[0], page + 1), std::span(header).subspan(inFirstPage));
}

void MtkWctScheme::MakeExHeaderPage(int dut)
{
    GetExtBlkData(m_exHeaders[dut]);
    PageWriter header(m_exHeaders[dut]);
    const Partition& loader = m_partitions[1];
    const u64 first = m_exHeaderBlocks[0] != 0 ? loader.start : 0;
    for (u32 entry = 0; entry < kExHeaderListEntries && first + entry < loader.End(); ++entry)
        header.At(kExHeaderListOffset + entry * kExHeaderEntryBytes)
            .Le32(m_positionMap.Get(dut, static_cast<u32>(first + entry)));
    header.At(kExHeaderLastBlockOffset).Le32(m_positionMap.Get(dut, loader.Last()));
}

u32 MtkWctScheme::BootCheckWord(int dut) const
{
    u32 check = 0;
    for (PageReader words(m_exHeaders[dut]); IsFormat5() && words.Position() < kExHeaderBytes;)
        check ^= words.Le32();
    return check;
}

auto MtkWctScheme::CodeAreaPage(u32 block, u32 page) const -> PageMaker
{
    if (IsFormat5() && (block == m_exHeaderBlocks[0] || block == m_exHeaderBlocks[1]))
        return ExHeaderPage(page);
    return MtkPartitionedScheme::CodeAreaPage(block, page);
}

// A header that ends exactly with its page still gives the next page a new spare area.
auto MtkWctScheme::ExHeaderPage(u32 page) const -> PageMaker
{
    const u64 pageStart = u64{page} * m_mainarea_sz_bytes;
    const u64 from = std::max<u64>(m_exHeaderAddress, pageStart);
    const u64 to = std::min(u64{m_exHeaderAddress} + kExHeaderBytes, pageStart + m_mainarea_sz_bytes);
    if (from > to || from == pageStart + m_mainarea_sz_bytes)
        return {};
    return [=, this](Bytes copy, int dut) {
        const ConstBytes part = Slice(ConstBytes(m_exHeaders[dut]), from - m_exHeaderAddress, to - from);
        PageWriter(MainArea(copy)).At(from - pageStart).Bytes(part);
        WriteTableSpare(copy);
    };
}

auto MtkWctScheme::FileSystemPage(u32 block, u32 page) const -> PageMaker
{
    if (!IsFormat5())
        return MtkPartitionedScheme::FileSystemPage(block, page);
    const auto region = std::ranges::find(m_regions, block, &MappedRegion::TableStart);
    if (region == m_regions.end() || u64{page} * m_mainarea_sz_bytes >= region->tableBytes)
        return {};
    return [=, this](Bytes copy, int dut) {
        region->PatchTablePage(MainArea(copy), page, dut);
        m_spareFormat.WriteMarker(MainArea(copy), SpareArea(copy), std::nullopt);
    };
}
