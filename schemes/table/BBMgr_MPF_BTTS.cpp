#include "ecc/Crc.h"
#include "schemes/table/TablePartitionScheme.h"

namespace {

/// A socket's pages in the work space.
enum : u32 { kListPage, kStatusPage, kBuiltPages };
/// Block 0 begins with this many copies of the list; the status page follows them.
constexpr u32 kListCopies = 3;

constexpr u32 kListMagic = 0xBADDB10C;
/// With the magic, the count and the CRC they fill the main area.
constexpr u32 kMostListed = 1020;
/// An entry has 16 bits.
constexpr u32 kListableBlocks = 0x10000;

constexpr u32 kStatusZerosAt = 1266;
constexpr u32 kStatusCrcAt = 2020;

// In the spare area
constexpr u32 kParitiesAt = 4;
constexpr u32 kParityStride = 14;

constexpr ecc::Crc kCrc16{16, 0x8005, ecc::BitOrder::MsbFirst, 0x4F4E, 0};

/// Sixteen "QMP" partitions, with a list of the socket's bad blocks and a status page at the head of logical block 0.
class BBMgr_MPF_BTTS : public TablePartitionScheme {
public:
    using TablePartitionScheme::TablePartitionScheme;
    ~BBMgr_MPF_BTTS() override { dbgprintf("BBMgr_MPF_BTTS: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    Bytes BuiltPage(int dut, u32 page) const;
    void BuildListPage(Bytes page, std::span<const u32> bad) const;
    void BuildStatusPage(Bytes page, u32 badCount) const;
    /// Puts the CRC of the page's first `length` bytes behind them, and each sector's parity into the spare area.
    void Seal(Bytes page, u64 length) const;

    Bytes m_workSpace;
};

void BBMgr_MPF_BTTS::Initialize()
{
    TablePartitionScheme::Initialize();
    RequireGeometry(m_mainarea_sz_bytes == kLargeMainBytes && m_spare_sz_bytes >= kLargeSpareBytes);
    ReadPartitionsWithAttribute();
    SelectExactlyData();
    SelectBlock(0, true);
    CommitSelection();
    m_workSpace = WorkSpace(MAX_SOCKET_NUM * kBuiltPages * m_page_bytes);
}

int BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    const int stop = TablePartitionScheme::BadBlocksReadNotify();
    RejectBeyondTable(kListableBlocks);
    std::ranges::fill(m_workSpace, kErased);
    for (int dut : kDuts) {
        const BadBlockList& bad = BadBlocks(dut);
        if (bad.size() > kMostListed) {
            Reject(dut, "%d bad blocks on Skt%d, the list holds %d", bad.size(), SocketOf(dut), kMostListed);
            continue;
        }
        BuildListPage(BuiltPage(dut, kListPage), bad);
        BuildStatusPage(BuiltPage(dut, kStatusPage), bad.size());
    }
    return stop;
}

Bytes BBMgr_MPF_BTTS::BuiltPage(int dut, u32 page) const
{
    return Slice(m_workSpace, (dut * kBuiltPages + page) * m_page_bytes, m_page_bytes);
}

void BBMgr_MPF_BTTS::BuildListPage(Bytes page, std::span<const u32> bad) const
{
    PageWriter fields(page);
    fields.Be32(kListMagic).Be16(bad.size());
    for (u32 block : bad)
        fields.Be16(block);
    Seal(page, fields.Position());
}

void BBMgr_MPF_BTTS::BuildStatusPage(Bytes page, u32 badCount) const
{
    PageWriter(page).Text("STAT").Be16(badCount).Be16(1).Be16(1).Fill(0, 6).At(kStatusZerosAt).Fill(0, 4);
    Seal(page, kStatusCrcAt);
}

void BBMgr_MPF_BTTS::Seal(Bytes page, u64 length) const
{
    PageWriter fields(page);
    fields.At(length).Le16(kCrc16(Slice(page, 0, length)));

    codeparams code;
    decparams decoder;
    initialize_BCH(&code, &decoder);
    for (u32 sector = 0; sector < kLargePageSectors; ++sector) {
        const Bytes parity = Slice(page, kLargeMainBytes + kParitiesAt + sector * kParityStride, code.parityBytes);
        bch_compute_checks(&code, fields.Sector(sector).data(), parity.data());
    }
}

void BBMgr_MPF_BTTS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block != 0 || page > kListCopies)
        return TablePartitionScheme::PageDataGet(block, page, mode, data, image);
    mode = DATA_MODE_SET;
    for (int dut : kDuts)
        data[dut] = BuiltPage(dut, page < kListCopies ? kListPage : kStatusPage).data();
}

} // namespace

BB_SCHEME(BBMgr_MPF_BTTS, 0xED, "Skip MPF BTSS");
