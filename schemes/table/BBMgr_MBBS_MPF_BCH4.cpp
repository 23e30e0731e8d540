#include "schemes/partition/GroupedPartitionScheme.h"
#include "schemes/table/TableFormat.h"

namespace {

constexpr u32 kCopies = 2;

// A table page: each sector's parity from the first spare byte on, then these.
constexpr u32 kParityBytes = 8;
constexpr u32 kMagicAt = kLargeMainBytes + 56;
constexpr u32 kVersionAt = kLargeMainBytes + 60;

/// The first partitions hold a boot loader whose blocks come in groups of copies: they stay in place, and one good
/// block serves a group. The others skip. The last two logical blocks are a two-bit table, which is carried over from
/// a programmed device with its version counted up.
class BBMgr_MBBS_MPF_BCH4 : public GroupedPartitionScheme {
public:
    using GroupedPartitionScheme::GroupedPartitionScheme;
    ~BBMgr_MBBS_MPF_BCH4() override { dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_candidates); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

private:
    /// The second is not the usual mirror signature.
    static constexpr std::string_view m_sTableMagic[kCopies] = {kMainSignature, "1btB"};

    void ReadBootGroup();
    void ReserveTables();

    void MapBlocks() override;
    void MapBlocks_Branch1(int dut) const;
    void MapBlocks_Branch2(int dut) { MapPartitions(dut, m_lastBootPartition + 1); }
    void MapBlocks_BBT(int dut) const;
    /// Whether each of the partition's groups has a good block.
    bool MapGroups(int dut, const Partition& partition) const;
    void CreateBBT(int dut) const;
    void BuildCopy(int dut, u32 copy);

    u32 m_lastBootPartition = 0;
    u32 m_groupSize = 0;
    u32 m_initialVersion = 0; ///< 0: count on from the device's table
    u32 m_tableLocation = 0;  ///< the highest block that may hold a table
    u32 m_candidates = 0;     ///< how many may, from there down

    u8 m_BBTExist = 0;    ///< the DUTs whose table has been found, or that are not active
    SocketPages m_tables; ///< in memory order: the table found, else erased
    SocketPages m_copies; ///< as they are programmed
};

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    GroupedPartitionScheme::Initialize();
    if (m_mainarea_sz_bytes != kLargeMainBytes)
        Fail(Error::BadSetting, "This BBM only support large page device.");
    if (m_dev_blocks > kLargeMainBytes * TwoBitTable::kBlocksPerByte)
        Fail(Error::BadSetting, "BBTable format is wrong.");

    ReadGroupedPartitions();
    for (u32 index = 0; index < PartitionCount(); ++index) {
        if (const Partition& partition = m_partitions[index]; partition.IsUsed())
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", index, partition.start, partition.length,
                      partition.Size());
    }
    ReadBootGroup();
    m_initialVersion = Optional("MBBS BCH4: BB-Table Init Version", 0);
    DeselectionWalk();
    ReserveTables();
    m_tables = NewSocketPages();
    m_copies = NewSocketPages(kCopies);
}

void BBMgr_MBBS_MPF_BCH4::ReadBootGroup()
{
    m_lastBootPartition = ReadGroupBoundary(0);
    if (m_lastBootPartition >= kMaxPartitions)
        Fail(Error::BadSetting, "BBS 0 partition must be one of partitions 0 to 15.");
    const Partition& last = m_partitions[m_lastBootPartition];
    dbgprintf("BBS %d End block 0x%X\n", 0, last.end);

    m_groupSize = Optional("MBBS BCH4: Blocks Group for U-Boot", 3);
    if (m_groupSize == 0)
        Fail(Error::BadSetting, "Blocks Group for U-Boot must not be 0.");
    if (last.length % m_groupSize != 0)
        Fail(Error::BadSetting, "U-Boot Size must be multiple of Blocks Group.");
}

void BBMgr_MBBS_MPF_BCH4::ReserveTables()
{
    m_tableLocation = Optional("BB-Table location", m_dev_blocks - 1);
    m_candidates = Optional("BB-Table reserved block number", 4);
    if (m_tableLocation >= m_dev_blocks || m_candidates < kCopies || m_tableLocation < m_candidates - 1)
        Fail(Error::BadSetting, "BB-Table location or reserved block number error.");

    for (u32 copy = 0; copy < kCopies; ++copy) {
        const u32 block = m_dev_blocks - 1 - copy;
        // The warning counts blocks from 1.
        if (IsSelected(block))
            Log("Warning: BBT reserved block %d may be replaced with BBT information!\n", block + 1);
        SelectBlock(block, true);
    }
    CommitSelection();
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks()
{
    m_BlockMap.Clear();
    for (int dut : kDuts) {
        MapBlocks_Branch1(dut);
        MapBlocks_Branch2(dut);
        MapBlocks_BBT(dut);
    }
    for (int dut : kDuts) {
        CreateBBT(dut);
        for (u32 copy = 0; copy < kCopies; ++copy)
            BuildCopy(dut, copy);
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(int dut) const
{
    for (u32 index = 0; index <= m_lastBootPartition; ++index) {
        if (!IsPartitionUsed(index) || !MapGroups(dut, m_partitions[index]))
            return RejectForRoom(dut, index);
    }
}

bool BBMgr_MBBS_MPF_BCH4::MapGroups(int dut, const Partition& partition) const
{
    const u64 behind = u64{partition.start} + partition.Size();
    for (u64 first = partition.start; first < behind; first += m_groupSize) {
        const u64 last = std::min({first + m_groupSize, behind, u64{m_dev_blocks}}) - 1;
        if (first > last || !MapInPlace(dut, static_cast<u32>(first), static_cast<u32>(last)))
            return false;
    }
    return true;
}

/// With a single good candidate the second table stays where a partition, or nothing, has mapped its block.
void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int dut) const
{
    for (u32 copy = 0; copy < kCopies; ++copy) {
        const auto block = BadBlocks(dut).GoodDown(m_tableLocation, copy);
        if (block && m_tableLocation - *block < m_candidates)
            m_BlockMap.Set(dut, m_dev_blocks - 1 - copy, *block);
        else if (copy == 0)
            Reject(dut, "Not enough blocks to store BBTable on SKT %d \n", SocketOf(dut));
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT(int dut) const
{
    const Bytes table = m_tables.Page(dut);
    u8& version = Slice(table, kVersionAt, 1).front();
    ++version;
    dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", dut, version);
    if (!(m_BBTExist & DutBit(dut)))
        MarkBadBlocks(table.first(kLargeMainBytes), BadBlocks(dut));
    if (m_initialVersion != 0)
        version = static_cast<u8>(m_initialVersion);
}

void BBMgr_MBBS_MPF_BCH4::BuildCopy(int dut, u32 copy)
{
    const Bytes page = m_copies.Page(dut, copy);
    PageWriter fields(page);
    fields.Bytes(m_tables.Page(dut)).At(kMagicAt).Text(m_sTableMagic[copy]);
    for (u32 sector = 0; sector < kLargePageSectors; ++sector) {
        const Bytes parity = Slice(page, kLargeMainBytes + sector * kParityBytes, kParityBytes);
        BCH_4bits_m13(fields.Sector(sector).data(), parity.data(), kSectorBytes, kParityBytes);
    }
    BBMgr_SwapEndian(page.data());
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    GroupedPartitionScheme::PageDataGet(block, page, mode, data, image);
    const u32 copy = m_dev_blocks - 1 - block;
    if (copy >= kCopies)
        return;
    if (page == 0)
        m_copies.Serve(mode, data, copy);
    else
        ServeAll(mode, data, nullptr);
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    m_BBTExist = 0;
    for (int dut : kDuts) {
        if (m_prog_api_p->DutStateGet(SocketOf(dut)) != DutState::On)
            m_BBTExist |= DutBit(dut);
        m_tables.Erased(dut);
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page)
{
    block = static_cast<int>(m_tableLocation) - index;
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int, u16** data)
{
    for (int dut : kDuts) {
        if (m_BBTExist & DutBit(dut))
            continue;
        std::vector<u8> page = ReadBackPage(data[dut]);
        BBMgr_SwapEndian(page.data());
        const auto isTagged = [&](std::string_view magic) { return PageReader(page).At(kMagicAt).Matches(magic); };
        if (std::ranges::any_of(m_sTableMagic, isTagged)) {
            m_tables.CopyOf(dut, page.data());
            m_BBTExist |= DutBit(dut);
        }
    }
    return m_BBTExist != kAllDuts;
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    if (m_BBTExist != kAllDuts)
        return 0;
    // The table of a DUT that is not active is still erased.
    for (int dut : kDuts) {
        const ConstBytes table = m_tables.Page(dut);
        for (u32 block = 0; block < m_dev_blocks; ++block) {
            if (TwoBitTable::Entry(table, block) == 0)
                badBlockInfo[block] |= DutBit(dut);
        }
    }
    return 1;
}

} // namespace

BB_SCHEME(BBMgr_MBBS_MPF_BCH4, 0xF9, "Multi bad block scheme multi partition style");
