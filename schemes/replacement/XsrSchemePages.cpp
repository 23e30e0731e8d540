// The XSR family's control structures, and the pages of its PCB blocks.

#include "bbm/SectorEcc.h"
#include "schemes/replacement/XsrScheme.h"

namespace {

constexpr u8 kMapHeader[] = {0xFE, 0xFC, 0x01, 0x00};
constexpr u32 kMapEntriesPerSector = 127;
/// Only so many of a map's sectors reach the device, and with small pages only one.
constexpr u32 kStoredMapSectors = 2;

constexpr u32 kLargePageBytes = 2048;
constexpr u32 kSectorsPerLargePage = kLargePageBytes / kSectorBytes;
constexpr u32 kCopies = 2;

/// In a control sector's chunk.
constexpr u8 kFlag = 0xFE;
constexpr u32 kFlagOffset = 5;

} // namespace

int XsrScheme::PCBBufferGenerate()
{
    if (const int result = CalculateReplacementBlks())
        return result;
    int stop = 0;
    for (int dut : kDuts) {
        if (!MapsFit(dut)) {
            stop |= Reject(dut, "Map table is too small for %d blocks on DUT%d \n", BadBlocks(dut).size(), dut + 1);
            continue;
        }
        CheckPageGeometry();
        for (u32 kind = 0; kind <= m_layout.lastKind; ++kind)
            BuildKindPage(dut, static_cast<Kind>(kind));
    }
    return stop;
}

bool XsrScheme::MapsFit(int dut) const
{
    // The capacity is that of one map, yet all of the socket's bad blocks count against it.
    if (BadBlocks(dut).size() > std::min(m_layout.mapSectors, kStoredMapSectors) * kMapEntriesPerSector)
        return false;
    const std::size_t longest = std::max(MapEntries(dut, kUBMP).size(), MapEntries(dut, kLBMP).size());
    return !HasSmallPages() || longest <= kMapEntriesPerSector;
}

void XsrScheme::CheckPageGeometry() const
{
    if (m_page_size == 256)
        Fail(Error::Configuration, "Under development.");
    const bool knownSize = HasSmallPages() || m_mainarea_sz_bytes == kLargePageBytes;
    if (!knownSize || m_spare_sz_bytes < m_mainarea_sz_bytes / kSectorBytes * kChunkBytes) {
        dbgprintf("m_page_size = %d\n", m_page_size);
        Fail(Error::Configuration, "Not defined spare area.");
    }
}

void XsrScheme::BuildKindPage(int dut, Kind kind) const
{
    const Bytes page = KindPage(dut, kind);
    std::ranges::fill(page, kErased);
    WriteStructure(dut, kind, page.first(m_mainarea_sz_bytes));

    const Bytes spare = page.subspan(m_mainarea_sz_bytes);
    if (HasSmallPages())
        WriteSmallSpare(kind, page.first(kSectorBytes), spare);
    else
        SetSpareAreaValuesLargeDW(page.first(kSectorBytes), spare);

    if (Is16Bit() && !ByteOrderFlag())
        SwapPairs(page);
}

void XsrScheme::WriteStructure(int dut, Kind kind, Bytes main) const
{
    const auto& pcbs = m_pcbBlocks[dut];
    switch (kind) {
    case kUnlockedHeader:
        return WriteHeader(main, "ULOCKPCH", pcbs[SecondUpcb()]);
    case kSecondHeader:
        return WriteHeader(main, "ULOCKPCH", pcbs[FirstUpcb()]);
    case kLockedHeader:
        return WriteHeader(main, "LOCKPCHD", pcbs[m_layout.lockedHeaderNames]);
    case kUBMP:
    case kLBMP:
        return WriteMap(main, MapEntries(dut, kind));
    case kPartitions: // blank, unless the scheme has a table
        return;
    default:
        dbgprintf("special_block = %d\n", kind);
        Fail(Error::Configuration, "Not a special block.");
    }
}

void XsrScheme::WriteHeader(Bytes main, const char* tag, u32 namedBlock)
{
    PageWriter(main).Text(tag).Le16(1).Le16(namedBlock).Fill(0, 8);
}

void XsrScheme::WriteMap(Bytes main, std::span<const Replacement> entries) const
{
    for (u32 index = 0; index < std::min(m_layout.mapSectors, m_mainarea_sz_bytes / kSectorBytes); ++index) {
        PageWriter sector(PageWriter(main).Sector(index));
        sector.Bytes(kMapHeader);
        const std::size_t count = std::min<std::size_t>(entries.size(), kMapEntriesPerSector);
        for (const Replacement& entry : entries.first(count))
            sector.Le16(entry.bad).Le16(entry.by - m_usRBAStartNo);
        entries = entries.subspan(count);
    }
}

void XsrScheme::WriteSmallSpare(Kind kind, ConstBytes sector, Bytes spare) const
{
    if (!Is16Bit() || m_layout.widePage == WidePage::AsOn8Bit)
        SetSpareAreaValues(sector, spare, kind);
    else if (m_layout.widePage == WidePage::Doubled)
        PageWriter(spare).At(kFlagOffset).U8(kFlag).At(kChunkBytes + kFlagOffset).U8(kFlag);
}

void XsrScheme::SetSpareAreaValues(ConstBytes sector, Bytes spare, Kind kind) const
{
    constexpr u32 kAddressBytes = 3;
    if (kind == kPartitions)
        return;
    // The page addresses are those of the RBA's ends, wherever the PCB blocks are. The other kinds have no such field,
    // so their code moves up, onto the bad-block mark.
    PageWriter chunk(spare);
    if (kind == kUnlockedHeader)
        chunk.Le(m_usRBAStartNo * m_pages_per_blk, kAddressBytes);
    else if (kind == kUBMP)
        chunk.Le(m_usRBAStartNo * m_pages_per_blk + 2, kAddressBytes);
    else if (kind == kLockedHeader)
        chunk.Le((m_dev_blocks - 1) * m_pages_per_blk, kAddressBytes);
    chunk.U8(kFlag).Skip(2).Bytes(EccGen3(sector, false)).Le16(0);
}

void XsrScheme::SetSpareAreaValuesLargeDW(ConstBytes, Bytes chunk) const
{
    PageWriter(chunk).At(kFlagOffset).U8(kFlag);
}

XsrScheme::PcbContents XsrScheme::ContentsOf(u32 pcb) const
{
    // A map of one sector is followed by its bare header, under the map's own chunk.
    const auto sequel = [this](Kind map) {
        return m_layout.mapSectors > 1 ? Sector{map, kSectorBytes} : Sector{map, 0, sizeof kMapHeader};
    };
    if (pcb == FirstUpcb())
        return {{{kUnlockedHeader}, {kBlank}, {kUBMP}, sequel(kUBMP)}};
    if (pcb == Lpcb())
        return {{{kLockedHeader}, {kPartitions}, {kLBMP}, sequel(kLBMP)}};
    return {};
}

const u8* XsrScheme::PcbImagePage(u32 pcb, const ImagePageInfo& image)
{
    return ImagePage(m_dataBlocks + pcb, 0, image);
}

void XsrScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    CheckRange(block, page);
    if (block < m_dataBlocks)
        return BadBlockMgr::PageDataGet(block, page, mode, data, image);

    const u32 pcb = PcbIndex(block);
    CheckPageGeometry();
    if (!HasSmallPages())
        return ServeLargePage(pcb, page, mode, data, image);

    const PcbContents contents = ContentsOf(pcb);
    if (Is16Bit() && m_layout.widePage == WidePage::Doubled) {
        // A page holds both copies of a sector, and the map takes the place of its sequel.
        const Kind kind = page < kSlots ? contents[std::min<u32>(page, kMapSlot)].kind : kBlank;
        return ServeDoubledSector(kind, mode, data);
    }
    // A page for each copy, and the map fills the rest of the block.
    ServeWholePage(contents[std::min<u32>(page / kCopies, kMapSlot)].kind, block, page, mode, data, image);
}

void XsrScheme::ServeWholePage(Kind kind, u32 block, u32 page, DATA_MODE_E& mode, u8** data, const ImagePageInfo& image)
{
    if (kind == kBlank)
        return ServeAll(mode, data, m_blankPage.data());
    if (kind == kFromImage)
        return ServeAll(mode, data, ImagePage(block, page, image));
    mode = DATA_MODE_SET;
    for (int dut : kDuts)
        data[dut] = KindPage(dut, kind).data();
}

void XsrScheme::ServeDoubledSector(Kind kind, DATA_MODE_E& mode, u8** data) const
{
    if (kind == kBlank)
        return ServeAll(mode, data, m_blankPage.data());
    for (int dut : kDuts) {
        PageWriter page(m_assembly.CopyOf(dut, KindPage(dut, kind).data()));
        page.At(kSectorBytes).Bytes(page.Sector(0));
    }
    m_assembly.Serve(mode, data);
}

void XsrScheme::ServeLargePage(u32 pcb, u32 page, DATA_MODE_E& mode, u8** data, const ImagePageInfo& image)
{
    const PcbContents contents = ContentsOf(pcb);
    const u32 first = page * kSectorsPerLargePage;
    if (first >= kSlots * kCopies || contents[kHeaderSlot].kind == kBlank)
        return ServeAll(mode, data, m_blankPage.data());

    const bool overImage = page == 0 && contents[kInfoSlot].kind == kFromImage;
    const u8* ground = overImage ? PcbImagePage(pcb, image) : m_blankPage.data();
    for (int dut : kDuts) {
        m_assembly.CopyOf(dut, ground);
        for (u32 position = 0; position < kSectorsPerLargePage; ++position)
            PutSector(dut, position, contents[(first + position) / kCopies]);
    }
    m_assembly.Serve(mode, data);
}

void XsrScheme::PutSector(int dut, u32 position, const Sector& source) const
{
    if (source.kind == kBlank || source.kind == kFromImage)
        return;
    const Bytes from = KindPage(dut, source.kind);
    const Bytes sector = PageWriter(m_assembly.Page(dut)).Sector(position);
    const Bytes chunk = Slice(m_assembly.Page(dut), kLargePageBytes + position * kChunkBytes, kChunkBytes);
    PageWriter(sector).Bytes(Slice(from, source.offset, source.bytes)).Fill(kErased, kSectorBytes - source.bytes);
    PageWriter(chunk).Bytes(Slice(from, kLargePageBytes, kChunkBytes));
    FinishChunk(sector, chunk);
}
