/*
 * Keeps a NAND device's bad-block table in its top blocks. Initialize reads and checks the
 * partitions and sets the host's selection, and MapBlocks then gives logical blocks their physical
 * places. For a programmed device, BB_InitialHandleBBMark clears the scan results,
 * BB_TableQueryPage names the pages to read, BB_TableAnalyzeResult gathers bad blocks from them,
 * and BB_GetBadBlockInfo hands the sum to the host. Both halves depend on max_partitions, settled
 * while reading, because it decides which partition is the table area.
 */
#include "schemes/table/NfcTableScheme.h"

#include <numeric>

namespace {

// What the host is told beside the operation.
constexpr u16 kNoRoomForTableData = 0x4444;
constexpr u32 kFreshDeviceAddress = 0x4242;

} // namespace

void NfcTableScheme::Initialize()
{
    m_noMemoryText = "Malloc is not successful.";
    TablePartitionScheme::Initialize();
    m_tablePages = NewSocketPages(1, m_noMemoryText);
    m_badBlockInfo = HostBuffer(*m_prog_api_p, m_dev_blocks, 0, m_noMemoryText);

    // Unused partitions are stored too, so that a partition's index is always its number less one.
    // With partitions 1, 2 and 5 in use, max_partitions ends as 5 and index 4 is the table area.
    // The check runs before push_back, so CheckNoOverlap finds the preceding partition in back().
    for (u32 number = 1; number <= kMaxPartitions; ++number) {
        const Partition partition = ReadPartition(number);
        CheckEndLeniently(partition);
        CheckPartition(partition);
        m_partitions.push_back(partition);
        if (partition.IsUsed())
            max_partitions = number;
    }
    SelectPartitions();
    m_SpecialBBMark = BuildMark();
}

void NfcTableScheme::CheckOrder(const Partition& partition) const
{
    // Ends are inclusive, so equal start and end pass as a partition of one block.
    if (partition.end < partition.start)
        Fail(Error::BadSetting, "Partition Start address exceeds end address.");
}

void NfcTableScheme::CheckNoOverlap(const Partition& partition) const
{
    // Looks at the preceding partition alone, which is enough as long as they ascend. After one
    // that ends at 99 the next may start at 100, but not at 99.
    if (!m_partitions.empty() && m_partitions.back().end >= partition.start)
        Fail(Error::BadSetting, "Partition overlap.");
}

void NfcTableScheme::SelectPartitions()
{
    // Starts from an empty selection, so that what lies outside the partitions stays deselected.
    SelectBlocks(0, m_dev_blocks, false);
    for (u32 index = 0; index < max_partitions; ++index) {
        if (IsTableArea(index))
            SelectTableArea(m_partitions[index]);
        else
            SelectBlocks(m_partitions[index].start, m_partitions[index].DataEnd(), true);
    }
    CommitSelection();
    // Kept as flags because EnableTableBlock may later change the last block's selection, while
    // PartitionsSelect must still answer for the partitions.
    m_selectsMain = IsSelected(m_dev_blocks - kMainTable);
    m_selectsMirror = IsSelected(m_dev_blocks - kMirrorTable);
}

SpecialBBMarkDescriptor NfcTableScheme::BuildMark() const
{
    if (m_dev_word_size != 1 && !Is16Bit())
        Fail(Error::BadSetting, "device data width specified nither 16 nor 8!?");
    // Runs ahead of both WithUserMark calls, so that a user mark too far into the spare area ends
    // in an error before a descriptor is built from it.
    CheckUserMarkOffset(*m_prog_api_p);
    if (!Is16Bit() && m_page_size == kSmallPageWords)
        return Marks().WithUserMark({MarkBuilder::kSmallPageMark});
    return Marks().WithUserMark();
}

void NfcTableScheme::MapBlocks()
{
    ReadDebugLevel();
    for (int dut : kDuts) {
        const std::span<u32> map = m_BlockMap.Of(dut);
        // The identity comes first: a block that MapPartitions does not touch, such as the table
        // area's lower ones, keeps its own number.
        std::iota(map.begin(), map.end(), 0u);
        MapPartitions(dut);
    }
}

void NfcTableScheme::MapPartition(int dut, u32 index)
{
    if (!IsTableArea(index))
        return TablePartitionScheme::MapPartition(dut, index);

    CheckRoom(dut, index);
    const Partition& area = m_partitions[index];
    // The area must span two blocks or more. With start and end both 1023 the socket is reported
    // to the host, and its last block keeps the identity mapping.
    if (area.end <= area.start) {
        Log("Too many bad (%d) blocks in partition %d on DUT%d", BadCount(dut, index), index, SocketOf(dut));
        m_prog_api_p->MisCompareReport(OP_READ, DutBit(dut), BadCount(dut, index), kNoRoomForTableData);
        return;
    }
    const u32 last = m_dev_blocks - 1;
    // The cap is needed because CheckEndLeniently lets an end equal to m_dev_blocks pass, one
    // beyond the last block. With 1024 blocks, an area that ends at 1023, and 1023 and 1022 bad,
    // logical block 1023 goes to 1021. If no good block is found, it becomes kUnmapped.
    const u32 table = BadBlocks(dut).GoodDown(std::min(area.end, last)).value_or(kUnmapped);
    m_BlockMap.Set(dut, last, table);
    if (table != last)
        Log("Mapped socket: %d  BB/PP-table blocks to: %d ", SocketOf(dut), table);
}

void NfcTableScheme::PrintLayout() const
{
    for (int dut = MAX_SOCKET_NUM; dut-- > 0;) {
        // An inactive socket fails the loop condition at once and prints no partition.
        for (u32 index = 0; index < max_partitions && IsActive(dut); ++index)
            PrintPartitionTable(dut, index);
    }
    for (int dut = MAX_SOCKET_NUM; dut-- > 0;)
        PrintMappedBlocks(dut);
}

void NfcTableScheme::PrintPartitionTable(int dut, u32 index) const
{
    if (index == 0)
        Log("Skt P StartB EndB Size BB");
    if (const Partition& partition = m_partitions[index]; partition.IsUsed())
        Log("%3X %1X %4d %4d %4d %4d", SocketOf(dut), index, partition.start, partition.end, partition.length,
            BadCount(dut, index));
}

void NfcTableScheme::PrintMappedBlocks(int dut) const
{
    for (u32 block : BadBlocks(dut))
        Log("SKT:%d, Blocks mapped %d --> %d", SocketOf(dut), block, m_BlockMap.Get(dut, block));
}

void NfcTableScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    // Checked before the map is consulted, since the number comes from the caller.
    if (logical >= m_dev_blocks)
        Fail(Error::Configuration, "Wrong Block # Passed In");
    m_BlockMap.Translate(logical, physical);
}

// The index can be ignored, as GetNumBlocksPreProg announces a single block. The translation gives
// the place that MapPartition chose for it, so MapBlocks must have run.
u32 NfcTableScheme::GetPreProgBlock(u32, u32* physical)
{
    const u32 block = m_dev_blocks - kMainTable;
    BlockNumTranslate(block, physical);
    LogPreProgram(block);
    return block;
}

int NfcTableScheme::BB_InitialHandleBBMark()
{
    // TakeBadBlocks ORs its bits in, so results left from earlier devices would otherwise show up
    // as bad blocks of the new ones.
    m_badBlockInfo.Fill(0);
    m_dutsWithTable = 0;
    m_lastTableIndex = -1;
    return 1;
}

int NfcTableScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index >= kSearchedBlocks)
        return 0;
    // Indexes 0 to 3 go upward through the last four blocks, so on a device of 1024 blocks they
    // give 1020 to 1023.
    block = static_cast<int>(SearchedBlock(index));
    page = 0;
    return 1;
}

int NfcTableScheme::BB_TableAnalyzeResult(int index, u16** data)
{
    ReadDebugLevel();
    LogSearch(index);
    if (index >= kSearchedBlocks)
        return 0;
    for (int dut : kDuts) {
        if (!IsActive(dut))
            continue;
        std::vector<u8> bytes = ReadBackPage(data[dut]);
        BBMgr_SwapEndian(bytes.data());
        // The page refers to the bytes of this iteration's vector, so neither TableIn nor
        // OwnBlockMarked may keep it for later.
        const FoundPage page = {dut, index, SearchedBlock(index), bytes};
        if (const auto table = TableIn(page))
            TakeBadBlocks(page, *table);
    }
    return 1;
}

void NfcTableScheme::TakeBadBlocks(const FoundPage& page, ConstBytes table)
{
    for (u32 block = 0; block < m_dev_blocks; ++block) {
        // An entry of 0 means bad, and other values leave the block alone. A socket with tables in
        // two searched blocks ends up with the union of their bad blocks.
        if (TwoBitTable::Entry(table, block) != 0)
            continue;
        if (block == page.block)
            OwnBlockMarked(page);
        else
            m_badBlockInfo[block] |= DutBit(page.dut);
    }
    m_dutsWithTable |= DutBit(page.dut);
    m_lastTableIndex = page.index;
}

int NfcTableScheme::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    // No table in any socket means that there is nothing to hand over, and the answer is 0.
    if (!badBlockInfo || m_dutsWithTable == 0)
        return 0;
    for (int dut : kDuts) {
        // At least one socket has a table here, so an active one without is reported as a
        // miscompare. The masks are still copied, and the destination needs room for one byte per
        // device block.
        if (IsActive(dut) && !(m_dutsWithTable & DutBit(dut))) {
            Log("Fresh and Reprogram devices are mixed %x", m_lastTableIndex);
            m_prog_api_p->MisCompareReport(OP_READ, DutBit(dut), kFreshDeviceAddress, 1);
        }
    }
    std::ranges::copy(m_badBlockInfo, badBlockInfo);
    return 1;
}

bool NfcTableScheme::HasMainSignature(ConstBytes page, u32 offset)
{
    PageReader fields(page);
    // The order of the tests matters, since the two U8 calls take successive bytes: the version
    // first, then a byte that must be erased.
    return fields.At(offset).Matches(kMainSignature) && fields.U8() == kTableVersion && fields.U8() == kErased;
}

void NfcTableScheme::LogSignatureFound(const FoundPage& page) const
{
    Log("BB-Signature found in device: %d  block: %d  index: %d", SocketOf(page.dut), page.block, page.index);
}

void NfcTableScheme::EnableTableBlock(const FoundPage& page, bool enabled) const
{
    Log(enabled ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
        SocketOf(page.dut), page.block, page.index);
    for (BlockMap map : {BlockMap::Erase, BlockMap::Program})
        SelectBlock(m_dev_blocks - kMainTable, enabled, map);
    CommitSelection();
}
