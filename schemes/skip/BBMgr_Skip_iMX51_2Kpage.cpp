#include "schemes/skip/Mx51Ecc.h"
#include "schemes/skip/TopBlockScheme.h"

namespace {

constexpr u32 kMainBytes = 2048;
constexpr u32 kMaxPartitions = 16;

/// What follows the table sector in the main table, and in the mirror above it.
constexpr std::string_view kPatterns[] = {"Bbt0", "1tbB"};
constexpr u32 kTables = std::size(kPatterns);
constexpr u8 kVersion = 1;
constexpr u32 kBlocksInTable = kSectorBytes * TwoBitTable::kBlocksPerByte;

/// In blocks.
struct Partition {
    u32 start;
    u32 last;
    u32 length; ///< of its data
};

/// Keeps a two-bit table and its mirror in the two highest good blocks. The partitions only say which blocks are
/// programmed: skipping runs across them from block 0.
class BBMgr_Skip_iMX51_2Kpage : public TopBlockScheme {
public:
    explicit BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& params) : TopBlockScheme(params, kTables)
    {
        m_bb_mark_offset = Optional("Bad Block Marker Offset", 0);
    }
    ~BBMgr_Skip_iMX51_2Kpage() override { dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    int BuildPages(int dut) override;
    std::vector<Partition> ReadPartitions() const;
    void Select(const std::vector<Partition>& partitions) const;

    SocketPages m_tablePages;
};

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    TopBlockScheme::Initialize();
    const std::vector<Partition> partitions = ReadPartitions();
    if (m_mainarea_sz_bytes != kMainBytes) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        Fail(Error::OutOfRange);
    }
    Select(partitions);
    m_tablePages = NewSocketPages(kTables);
}

std::vector<Partition> BBMgr_Skip_iMX51_2Kpage::ReadPartitions() const
{
    const u32 count = Required("SMP Partition Number");
    if (count < 1 || count > kMaxPartitions)
        Fail(Error::BadSetting, "SMP Partition Number must be from 1 to 16.");

    const u32 blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
    std::vector<Partition> partitions;
    for (u32 number = 1; number <= count; ++number) {
        const auto bytes = [&](const char* field) {
            return Required(Format("SMP Partition %u %s", number, field).c_str());
        };
        partitions.push_back({.start = bytes("Start") / blockBytes,
                              .last = static_cast<u32>((u64{bytes("End")} + 1) / blockBytes - 1),
                              .length = DivideRoundingUp(bytes("Length"), blockBytes)});
        if (partitions.back().last >= m_dev_blocks)
            Fail(Error::BadSetting, "Partition End Address exceeds device size.");
    }
    return partitions;
}

/// Blocks in front of a partition keep the host's selection, and one that reaches the tables decides about them too.
void BBMgr_Skip_iMX51_2Kpage::Select(const std::vector<Partition>& partitions) const
{
    u64 next = 0;
    for (const Partition& partition : partitions) {
        const u64 dataEnd = u64{partition.start} + partition.length;
        next = std::max<u64>(dataEnd, partition.last + 1);
        SelectBlocks(partition.start, dataEnd, true);
        SelectBlocks(dataEnd, next, false);
    }
    SelectBlocks(next, FirstTopBlock(), false);
    SelectBlocks(std::max<u64>(next, FirstTopBlock()), m_dev_blocks, true);
    CommitSelection();
}

int BBMgr_Skip_iMX51_2Kpage::BuildPages(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    m_tablePages.Erased(dut);
    for (u32 table = 0; table < kTables; ++table) {
        PageWriter page(m_tablePages.Page(dut, table));
        for (u32 block : bad)
            TwoBitTable::MarkBad(page.Sector(0), block);
        page.At(kSectorBytes).Text(kPatterns[table]).U8(kVersion);
        ECC_Skip_iMX51_8BYTE(m_tablePages.Page(dut, table));
    }
    if (const u32 inTable = bad.CountBelow(kBlocksInTable); inTable < bad.size())
        return Reject(dut, "The bad block table has no entry for block %u on Skt%d", bad[inTable], SocketOf(dut));
    return 0;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block >= FirstTopBlock() && page == 0)
        m_tablePages.Serve(mode, data, block - FirstTopBlock());
}

} // namespace

BB_SCHEME(BBMgr_Skip_iMX51_2Kpage, 0xC5, "Skip_iMX51_2Kpage");
