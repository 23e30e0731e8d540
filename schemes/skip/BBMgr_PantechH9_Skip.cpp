#include "bbm/BBMgr_Skip.h"
#include "ecc/Bits.h"
#include "ecc/ReedSolomon.h"

namespace {

/// One of the three stretches of the device; the image has it at the same block numbers.
struct Area {
    u32 first;
    u32 end;
    const char* sizeParameter;
    const char* tooLarge;
    // In the system data: the area's partition, which never varies, and its list of bad blocks.
    u32 partitionOffset;
    u32 partitionStart;
    u32 partitionUnits;
    u32 listOffset;
};

constexpr Area kAreas[] = {
    {0, 384, "Pantech_Skip: Boot and DMSS Size (in blocks)", "Too many bytes in Boot and DMSS Code", 528, 16, 6128,
     2560},
    {384, 1024, "Pantech_Skip: Data 1 Size (in blocks)", "Data 1 Size too large", 692, 6144, 10240, 4608},
    {1024, 2047, "Pantech_Skip: Data 2 Size (in blocks)", "Data 2 Size too large", 856, 16384, 16384, 6656},
};
constexpr u32 kAreaCount = std::size(kAreas);
constexpr u32 kLastArea = kAreaCount - 1;

// The system data.
constexpr std::string_view kSystemTag = "OKNFS_SYS_FAT_100S";
constexpr std::string_view kListTag = "OKNFS1S0";
constexpr u32 kParametersOffset = 512;
constexpr u32 kClosingTagOffset = 15872;
constexpr u32 kPartitionAttributes = 0x00010001;
constexpr u32 kUnitsPerBlock = 16;
constexpr u32 kListEntries = 507;

// The system block as it is written, whatever the device's page size.
constexpr u32 kSystemPages = 8;
constexpr u32 kSectorsPerPage = 4;
constexpr u32 kMessageBytes = 520;
constexpr u32 kParityBytes = 8;
constexpr u32 kCodedSectorBytes = kMessageBytes + kParityBytes;
constexpr u32 kDataPageBytes = kSectorsPerPage * kSectorBytes;
constexpr u32 kCodedPageBytes = kSectorsPerPage * kCodedSectorBytes;

/// Six Reed-Solomon symbols of ten bits, the highest degree first. Bytes and symbols are both bit-reversed.
u64 shm_gen_ecc520(ConstBytes message)
{
    constexpr unsigned kSymbolBits = 10;
    static constexpr ecc::ReedSolomon<6> kCode(ecc::GaloisField{0x409}, 0);
    std::array<u16, kMessageBytes> symbols;
    for (u32 n = 0; n < kMessageBytes; ++n)
        symbols[n] = static_cast<u16>(ecc::Reflect(message[n], kSymbolBits));

    const auto checks = kCode.Encode(symbols);
    u64 parity = 0;
    for (auto check = checks.rbegin(); check != checks.rend(); ++check)
        parity = parity << kSymbolBits | ecc::Reflect(*check, kSymbolBits);
    return parity;
}

void fill_h9_system_parameters(Bytes systemData)
{
    PageWriter data(systemData);
    data.Text(kSystemTag).U8(0);
    data.At(kParametersOffset).Le32(kAreaCount).Le32(13).Le32(11);
    for (const Area& area : kAreas)
        data.At(area.partitionOffset).Le32(kPartitionAttributes).Le32(area.partitionStart).Le32(area.partitionUnits);
    data.At(kClosingTagOffset).Text(kSystemTag).U8(0);
}

/// Spreads a page of system data over an erased page of four sectors.
void EncodePage(ConstBytes data, Bytes coded, bool holdsMark)
{
    PageWriter page(coded);
    for (u32 sector = 0; sector < kSectorsPerPage; ++sector)
        page.At(sector * kCodedSectorBytes).Bytes(Slice(data, sector * kSectorBytes, kSectorBytes));

    // The word that would cover the bad-block mark travels behind the first sector's data.
    constexpr u32 kWordBytes = 4;
    if (holdsMark) {
        page.At(kSectorBytes).Bytes(Slice(coded, kDataPageBytes, kWordBytes));
        page.At(kDataPageBytes).Fill(kErased, kWordBytes);
    }

    for (u32 sector = 0; sector < kSectorsPerPage; ++sector) {
        const Bytes message = Slice(coded, sector * kCodedSectorBytes, kMessageBytes);
        for (u32 word = 0; word < kMessageBytes; word += kWordBytes)
            std::ranges::reverse(message.subspan(word, kWordBytes));
        page.At(sector * kCodedSectorBytes + kMessageBytes).Be(shm_gen_ecc520(message), kParityBytes);
    }
}

void gen_nand_system_block_image(ConstBytes systemData, Bytes systemImage)
{
    constexpr u32 kMarkPages = 2;
    for (u32 page = 0; page < kSystemPages; ++page)
        EncodePage(Slice(systemData, page * kDataPageBytes, kDataPageBytes),
                   Slice(systemImage, page * kCodedPageBytes, kCodedPageBytes), page < kMarkPages);
}

void DumpPage(int dut, ConstBytes page)
{
    constexpr u32 kLineBytes = 16;
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    dbgprintf("\n\n\n SKT num = %d\n\n", dut);
    for (u32 offset = 0; offset < page.size(); offset += kLineBytes) {
        std::string line = Format("%08X :", offset);
        // "%02X " for each byte, without formatting each: the dump takes place at every program and verify.
        for (u8 byte : page.subspan(offset, std::min<std::size_t>(kLineBytes, page.size() - offset)))
            line += {kHexDigits[byte >> 4], kHexDigits[byte & 0xF], ' '};
        dbgprintf("\n%s", line.c_str());
    }
    dbgprintf("\n");
}

/// Skips bad blocks inside three fixed areas, and lists those that it skipped in a system block: the first eight
/// pages of block 0.
class BBMgr_PantechH9_Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~BBMgr_PantechH9_Skip() override { dbgprintf("BBMgr_PantechH9_Skip: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    u32 MappedEnd(u32 area);
    std::span<const u32> SkippedBlocks(int dut, u32 area);
    int BMPBufferGenerate();
    int MapBlocks(int dut, Bytes systemData);

    std::array<u32, kAreaCount> m_areaSizes = {};
    SocketPages m_systemImages;
};

void BBMgr_PantechH9_Skip::Initialize()
{
    for (u32 area = 0; area < kAreaCount; ++area) {
        m_areaSizes[area] = Required(kAreas[area].sizeParameter);
        if (m_areaSizes[area] > kAreas[area].end - kAreas[area].first)
            Fail(Error::BadSetting, kAreas[area].tooLarge);
    }
    if (m_page_sz_bytes < kCodedPageBytes || m_pages_per_blk < kSystemPages)
        Fail(Error::BadSetting, "Pantech_Skip: the system block needs 8 pages of at least 2112 bytes");
    m_systemImages = NewSocketPages(kSystemPages);

    for (u32 area = 0; area < kAreaCount; ++area)
        SelectBlocks(kAreas[area].first + m_areaSizes[area], kAreas[area].end, false);
    SelectBlock(0, true);
    CommitSelection();
    BBMgr_Skip::Initialize();
    dbgprintf("Initialize Function Out\n");
}

/// The logical block behind the area's last. The last area's size only decides what is selected.
u32 BBMgr_PantechH9_Skip::MappedEnd(u32 area)
{
    return area == kLastArea ? NumBlocksProgGet() : std::min(kAreas[area].first + m_areaSizes[area], m_dev_blocks);
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 logical, u32* physical)
{
    u32 area = kLastArea;
    while (logical < kAreas[area].first)
        --area;
    if (logical >= MappedEnd(area))
        Fail(Error::BadSetting, "A bad block (unused) padding sector is being translated.");
    for (int dut : kDuts)
        physical[dut] = BadBlocks(dut).Skip(logical, kAreas[area].first);
}

int BBMgr_PantechH9_Skip::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;
    return BMPBufferGenerate();
}

/// Builds every socket's system block. Nonzero when the host has answered "stop".
int BBMgr_PantechH9_Skip::BMPBufferGenerate()
{
    for (int dut : kDuts) {
        const HostBuffer systemData = NewBuffer(kSystemPages * kDataPageBytes);
        fill_h9_system_parameters(systemData);
        if (const int stop = MapBlocks(dut, systemData))
            return stop;
        gen_nand_system_block_image(systemData, m_systemImages.Erased(dut));
    }
    return 0;
}

/// The bad blocks in front of the area's last mapped block. An area that overflows ends the job, whatever the socket.
std::span<const u32> BBMgr_PantechH9_Skip::SkippedBlocks(int dut, u32 area)
{
    const u32 first = kAreas[area].first;
    if (MappedEnd(area) <= first)
        return {};
    const u32 last = BadBlocks(dut).Skip(MappedEnd(area) - 1, first);
    if (area != kLastArea && last >= kAreas[area].end)
        Fail(Error::BadSetting, "Device Block in block map exceeds device FS start.");
    return BadBlocks(dut).Between(first, last);
}

/// Writes the socket's three lists. Nonzero when the host has answered "stop".
int BBMgr_PantechH9_Skip::MapBlocks(int dut, Bytes systemData)
{
    dbgprintf("MapBlocks Function In Socket Count = %d\n", dut);
    for (u32 area = 0; area < kAreaCount; ++area) {
        std::span<const u32> skipped = SkippedBlocks(dut, area);
        if (skipped.size() > kListEntries) {
            if (Reject(dut, "Too many bad blocks in area %u on Skt%d, the system block lists only %u", area + 1,
                       SocketOf(dut), kListEntries))
                return 1;
            skipped = skipped.first(kListEntries);
        }
        PageWriter list(systemData);
        list.At(kAreas[area].listOffset).Text(kListTag).Le32(skipped.size());
        for (u32 block : skipped) {
            dbgprintf("add_bad_block drive = %d, bad_block = %d\n", area, block);
            list.Le32(block * kUnitsPerBlock);
        }
        list.Skip((kListEntries - skipped.size()) * sizeof(u32)).Text(kListTag);
    }
    return 0;
}

void BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", block, page);
    if (block != 0 || page >= kSystemPages)
        return;

    mode = DATA_MODE_SET;
    for (int dut : kDuts) {
        // A longer page runs on into the next one's sectors.
        const Bytes served = Slice(m_systemImages.Of(dut), page * kCodedPageBytes, m_page_sz_bytes);
        data[dut] = served.data();
        DumpPage(dut, served);
    }
}

} // namespace

BB_SCHEME(BBMgr_PantechH9_Skip, 0x76, "Pantech Bad Block Management");
