#include "bbm/BBMgr_Skip.h"
#include "ecc/Crc.h"
#include "ecc/Hamming.h"
#include "schemes/skip/SkipSettings.h"

#include <bit>

namespace {

// The header in page 0
constexpr u32 kIdsOffset = 68;     ///< then the words of a block and of the device
constexpr u32 kMaxBadOffset = 104; ///< then the list's offset in the block
constexpr u32 kPageBytesOffset = 132;

constexpr u32 kEntryBytes = 4;
constexpr u32 kCheckGroupBytes = 16;
constexpr u32 kCheckCopies = 3;

// The values of "Lex: Data Swap Mode"; any other is big-endian.
constexpr u32 kHighHalfFirst = 1;
constexpr u32 kLittleEndian = 2;

/// Where block 0 has its list.
struct ListPlace {
    u32 page;
    u32 offset;
};

struct SectorChecks {
    u32 ecc;
    u8 crc;
};

/// The target's controller takes a sector as 32-bit words with their bytes reversed.
SectorChecks GenerateECCandCRC_512(ConstBytes sector)
{
    constexpr ecc::Crc kCrc16{16, 0x1021, ecc::BitOrder::LsbFirst, 0xFFFF, 0};
    constexpr u32 kAddressBits = 12;
    std::array<u8, kSectorBytes> input;
    for (u32 i = 0; i < kSectorBytes; ++i)
        input[i] = sector[i ^ 3];
    const ecc::Hamming code = ecc::HammingOf(input);
    return {code.Even(kAddressBits) << 16 | code.odd, static_cast<u8>(kCrc16(input))};
}

/// Replaces bad blocks by counting down from a given block, and patches a device header and the list of pairs into
/// block 0. With "bad block detection" it takes the bad blocks from the list that the device already has.
class BBMgrLexmarkRBA : public BBMgr_Skip {
public:
    explicit BBMgrLexmarkRBA(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
    {
        dbgprintf("BBMgrLexmarkRBA: ctor\n");
    }
    ~BBMgrLexmarkRBA() override { dbgprintf("BBMgrLexmarkRBA: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_reservedBlocks); }
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int) override { return m_maxErrorBits; }

private:
    void ReadParameters();
    void LogInPieces(const std::string& text) const { MgrLogMsg(text.c_str(), static_cast<int>(text.size() + 1)); }
    /// It may be bad itself, and then has a replacement of its own.
    u32 Replacement(int dut, u32 bad) const { return m_nextReserved - m_replaced[dut].CountBetween(0, bad); }
    /// The pairs that a socket's list may hold.
    u32 ListRoom() const;
    /// Turns a value into the number whose little-endian bytes the swap mode asks for, and back.
    u32 Swapped(u32 value) const;
    void WriteHeader(Bytes page) const;
    void WriteList(int dut, Bytes page) const;
    void Protect(Bytes page, u32 sector) const;

    u32 m_reservedBlocks = m_blk_bad_max;
    u32 m_nextReserved = m_dev_blocks;
    u32 m_swapMode = kLittleEndian;
    u32 m_manufacturerId = 0;
    u32 m_deviceId = 0;
    int m_maxErrorBits = kNoErrorLimit;
    u32 m_noErrorStart = 0;
    u32 m_noErrorBlocks = 0;
    std::optional<ListPlace> m_list; ///< none on a page size that the format does not know
    PerDut<BadBlockList> m_replaced; ///< empty for a socket with too many bad blocks
    SocketPages m_outputPages;
    HostBuffer m_BadBlockInfo_p; ///< for each block, the DUTs whose list names it
    u8 m_analysedDuts = 0;
};

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    ReadParameters();
    if (m_mainarea_sz_bytes == 512)
        m_list = {.page = 30, .offset = 0};
    if (m_mainarea_sz_bytes == 2048)
        m_list = {.page = 63, .offset = 1024};
    SelectBlocks(m_dev_blocks - m_reservedBlocks, m_dev_blocks, false);
    CommitSelection();
    m_outputPages = NewSocketPages(1, "No Enough memory allocated\n");
    m_BadBlockInfo_p = HostBuffer(*m_prog_api_p, m_dev_blocks, 0, "assert failed: m_BadBlockInfo_p", Error::Assertion);
}

void BBMgrLexmarkRBA::ReadParameters()
{
    m_manufacturerId = RequiredFeature(*m_prog_api_p, "Lex: Manufactory ID");
    m_deviceId = RequiredFeature(*m_prog_api_p, "Lex: Device ID");
    constexpr const char* kReserved = "Lex: Number of Reserved blocks";
    m_reservedBlocks = NotAbove(kReserved, RequiredFeature(*m_prog_api_p, kReserved), m_dev_blocks);
    m_nextReserved = Optional("Lex: Next Block of Reserved Area", m_nextReserved);
    m_swapMode = Optional("Lex: Data Swap Mode", m_swapMode);

    m_maxErrorBits = static_cast<int>(Optional("Max Error Bits Per Block", m_maxErrorBits));
    LogInPieces(Format("Only #%d error-bits allowed at maximum per block\n", m_maxErrorBits));
    m_noErrorStart = Optional("No Error Bits Area: Start Block", 0);
    m_noErrorBlocks = Optional("No Error Bits Area: Num Blocks", 0);
    LogInPieces(Format("#%d Block(s) from #%d DO NOT allow error-bits\n", m_noErrorBlocks, m_noErrorStart));
}

int BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    m_replaced = {};
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    const u32 allowed = ListRoom();
    int stop = 0;
    for (int dut : kDuts) {
        if (BadBlocks(dut).size() > allowed)
            stop |= Reject(dut, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", BadBlocks(dut).size(),
                           SocketOf(dut), allowed);
        else
            m_replaced[dut] = BadBlocks(dut);
    }
    return stop;
}

u32 BBMgrLexmarkRBA::ListRoom() const
{
    return m_list ? std::min(m_reservedBlocks, (m_mainarea_sz_bytes - m_list->offset) / kEntryBytes) : m_reservedBlocks;
}

void BBMgrLexmarkRBA::BlockNumTranslate(u32 logical, u32* physical, u32)
{
    for (int dut : kDuts) {
        const BadBlockList& bad = m_replaced[dut];
        u32 block = logical;
        // A chain longer than the list runs in a circle.
        for (u32 links = 0; links < bad.size() && bad.IsBad(block); ++links)
            block = Replacement(dut, block);
        if ((block >= m_dev_blocks || bad.IsBad(block)) && IsActive(dut))
            Fail(Error::OutOfRange);
        physical[dut] = block;
    }
}

void BBMgrLexmarkRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(Error::OutOfRange);
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != 0 || !m_list || (page != 0 && page != m_list->page))
        return;
    for (int dut : kDuts) {
        const Bytes output = m_outputPages.CopyOf(dut, data[dut]);
        if (page == 0)
            WriteHeader(output);
        else
            WriteList(dut, output);
    }
    m_outputPages.Serve(mode, data);
}

u32 BBMgrLexmarkRBA::Swapped(u32 value) const
{
    if (m_swapMode == kLittleEndian)
        return value;
    return m_swapMode == kHighHalfFirst ? std::rotl(value, 16) : __builtin_bswap32(value);
}

void BBMgrLexmarkRBA::WriteHeader(Bytes page) const
{
    const u32 blockWords = m_page_size * m_pages_per_blk;
    PageWriter header(page);
    header.At(kIdsOffset).Le32(Swapped(m_manufacturerId + (m_deviceId << 8)));
    header.Le32(Swapped(blockWords)).Le32(Swapped(m_dev_blocks * blockWords));
    header.At(kMaxBadOffset).Le32(Swapped(m_blk_bad_max));
    header.Le32(Swapped(m_list->page * m_mainarea_sz_bytes + m_list->offset));
    header.At(kPageBytesOffset).Le32(Swapped(m_mainarea_sz_bytes));
    Protect(page, 0);
}

/// The list has no terminator: the image's own bytes follow it.
void BBMgrLexmarkRBA::WriteList(int dut, Bytes page) const
{
    PageWriter list(page);
    list.At(m_list->offset);
    for (u32 bad : m_replaced[dut])
        list.Le32(Swapped(Replacement(dut, bad) + (bad << 16)));
    Protect(page, m_list->offset / kSectorBytes);
}

void BBMgrLexmarkRBA::Protect(Bytes page, u32 sector) const
{
    PageWriter group(page);
    const SectorChecks checks = GenerateECCandCRC_512(group.Sector(sector));
    group.At(m_mainarea_sz_bytes + sector * kCheckGroupBytes).U8(0).Fill(checks.crc, kCheckCopies);
    for (u32 copy = 0; copy < kCheckCopies; ++copy)
        group.Le32(checks.ecc);
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    m_analysedDuts = 0;
    m_BadBlockInfo_p.Fill(0);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0 || !m_list)
        return 0;
    block = 0;
    page = static_cast<int>(m_list->page);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, u16** data)
{
    constexpr u32 kNoEntry = 0xFFFF;
    constexpr u32 kReplacementBits = 0xFFFF;
    if (index != 0 || !m_list)
        return 0;
    for (int dut : kDuts) {
        if (!IsActive(dut))
            continue;
        const std::vector<u8> page = ReadBackPage(data[dut]);
        PageReader list(page);
        list.At(m_list->offset);
        // The list has no terminator, and the image's own bytes follow it. The k-th pair names a block above the
        // one before, replaced by the k-th block down from the next reserved one; the first that does not ends it.
        u32 previous = 0;
        for (u32 entry = 0; entry < ListRoom(); ++entry) {
            const u32 pair = Swapped(list.Le32());
            const u32 bad = pair >> 16;
            const bool listed = bad != kNoEntry && bad < m_dev_blocks && (entry == 0 || bad > previous) &&
                                (pair & kReplacementBits) == ((m_nextReserved - 1 - entry) & kReplacementBits);
            if (!listed)
                break;
            m_BadBlockInfo_p[bad] |= DutBit(dut);
            previous = bad;
        }
        m_analysedDuts |= DutBit(dut);
    }
    return 1;
}

int BBMgrLexmarkRBA::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    if (!badBlockInfo || (ActiveDUTMaskGet() & kAllDuts & ~m_analysedDuts))
        return 0;
    std::ranges::copy(m_BadBlockInfo_p, badBlockInfo);
    return 1;
}

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block)
{
    const u32 number = static_cast<u32>(block);
    return number >= m_noErrorStart && number - m_noErrorStart < m_noErrorBlocks ? 0 : kNoErrorLimit;
}

} // namespace

BB_SCHEME(BBMgrLexmarkRBA, 0xDE, "Lexmark RBA style");
