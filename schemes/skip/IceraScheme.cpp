#include "schemes/skip/IceraScheme.h"

namespace {

constexpr const char* SPNAMEs_FILESYSTEMPRTs_START_BLK[] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
constexpr const char* SPNAMEs_FILESYSTEMPRTs_DATABLKs[] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

constexpr u32 kHeaderPage = 0;
constexpr u32 kBitmapPage = 1;

// The header. Its other bytes are the image's.
constexpr u32 kChecksumBytes = 4;
constexpr u32 kChecksummedBytes = 56;
constexpr u32 kDeviceBlocksOffset = 16;
constexpr u32 kBootEntriesOffset = 24;
constexpr u32 kBootEntries = 4; ///< whatever the number of copies
constexpr u32 kLastBootBlockOffset = 56;

/// As the target has it: every fourth byte is left out, and the carries are folded in with OR.
u32 CalculateChecksumI4(ConstBytes bytes)
{
    u32 sum = 0;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        sum += bytes[at + 1] << 16 | bytes[at] << 8 | bytes[at + 2];
    return ~((sum & 0xFFFF) | sum >> 16);
}

} // namespace

void IceraScheme::Initialize()
{
    dbgprintf("%s::Initialize ()\n", m_variant.className);
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n", m_mainarea_sz_bytes,
              m_spare_sz_bytes, m_page_sz_bytes);
    BBMgr_Skip::Initialize();

    ReadParameters();
    ReadPartitions();
    if (m_dwImageFSStartBlock < BootCodeEnd())
        Fail(Error::BadSetting, "Filesystem start block error");
    m_pages = NewSocketPages();
    DeselectReserves();
    CheckDevice();
    CommitSelection();
    m_BadBlockInfo_p = HostBuffer(*m_prog_api_p, m_dev_blocks, 0, "assert failed: m_BadBlockInfo_p", Error::Assertion);
    PrintSettings();
}

void IceraScheme::ReadParameters()
{
    m_dwNumHeaderCpy = Optional("ICERA: Header Copies", 4);
    m_dwBootCodeBlocks = Optional("ICERA: Boot Code Blocks", 1);
    m_dwBootCodeCopies = Optional("ICERA: Boot Code Copies", 4);
    m_dwImageFSStartBlock = Optional(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], 16);
    m_dwMaxBBallowedWithinHeaderArea = Optional("ICERA: Max BB in Header Area", 0);
    // Two copies must be left, unless the layout has none at all.
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        Fail(Error::BadSetting, "Too many BB allowed in header area!");
}

/// The first partition that does not start between the one before it and the image's end closes the list.
void IceraScheme::ReadPartitions()
{
    const u32 end = NumBlocksProgGet();
    m_partitions.clear();
    for (u32 n = 0; n < std::size(SPNAMEs_FILESYSTEMPRTs_START_BLK); ++n) {
        const u32 start = n == 0 ? m_dwImageFSStartBlock : Optional(SPNAMEs_FILESYSTEMPRTs_START_BLK[n], end);
        if (start >= end || (n != 0 && start <= m_partitions.back().start))
            break;
        const u32 blocks = Optional(SPNAMEs_FILESYSTEMPRTs_DATABLKs[n], 0);
        m_partitions.push_back({start, blocks != 0 ? std::min(blocks, end - start) : end - start, m_blk_bad_max});
    }

    // A partition may have as many bad blocks as lie unused in front of the next.
    for (u32 n = 0; n + 1 < m_partitions.size(); ++n) {
        FSPartition& partition = m_partitions[n];
        const u32 dataEnd = partition.start + partition.dataBlocks, next = m_partitions[n + 1].start;
        partition.maxBadBlocks = next - dataEnd;
        if (next < dataEnd) {
            dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", n,
                      partition.start, partition.dataBlocks, partition.maxBadBlocks);
            dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", n + 1, next);
            Fail(Error::BadSetting, "FS partition settings overlapped!");
        }
    }
}

void IceraScheme::DeselectReserves()
{
    SelectBlocks(BootCodeEnd(), m_dwImageFSStartBlock, false);
    for (u32 block = m_dwImageFSStartBlock; block < NumBlocksProgGet(); ++block) {
        if (!FindFSPartition(block))
            SelectBlock(block, false);
    }
}

void IceraScheme::CheckDevice() const
{
    if (m_img_blocks > m_dev_blocks)
        Fail(Error::BadSetting, "Image blks exceed device blks");
    if (m_dev_blocks == 0)
        Fail(Error::BadSetting, "UBA area exceeds device size.");
    if (m_blk_bad_max == m_dev_blocks)
        Fail(Error::BadSetting, "UBA start block is in RBA area.");
    if (Fragments() != 0 && EccOffset(Fragments() - 1) + m_variant.eccBytes > m_page_sz_bytes)
        Fail(Error::BadSetting, "ICERA: the spare area is too small for the ECC");
}

void IceraScheme::PrintSettings() const
{
    dbgprintf("%s:\n", m_variant.className);
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", m_dwNumHeaderCpy,
              m_dwMaxBBallowedWithinHeaderArea);
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n", m_dwBootCodeBlocks,
              m_dwBootCodeCopies, m_dwImageFSStartBlock);
    for (u32 n = 0; n < m_partitions.size(); ++n) {
        const FSPartition& partition = m_partitions[n];
        dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", n, partition.start,
                  partition.dataBlocks, partition.maxBadBlocks);
    }
}

const IceraScheme::FSPartition* IceraScheme::FindFSPartition(u32 block) const
{
    for (const FSPartition& partition : m_partitions) {
        if (block >= partition.start && block - partition.start < partition.dataBlocks)
            return &partition;
    }
    return nullptr;
}

void IceraScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical < m_dwImageFSStartBlock)
        return BlockNumTranslate(logical, physical, m_dwNumHeaderCpy);
    const FSPartition* partition = FindFSPartition(logical);
    BlockNumTranslate(logical, physical, partition ? partition->start : m_dwImageFSStartBlock);
}

int IceraScheme::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;
    return std::ranges::any_of(kDuts, [this](int dut) { return JudgeAreas(dut) != 0; });
}

int IceraScheme::JudgeAreas(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    const u32 inHeader = bad.CountBelow(m_dwNumHeaderCpy);
    if (inHeader > m_dwMaxBBallowedWithinHeaderArea)
        return Reject(dut, "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                      inHeader, SocketOf(dut), m_dwMaxBBallowedWithinHeaderArea);

    const u32 inBootArea = bad.CountBelow(m_dwImageFSStartBlock) - inHeader;
    if (inBootArea > BootSpareBlocks())
        return Reject(dut,
                      "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                      inBootArea, SocketOf(dut), BootSpareBlocks());

    for (u32 n = 0; n < m_partitions.size(); ++n) {
        const auto& [start, dataBlocks, allowed] = m_partitions[n];
        if (const u32 count = bad.CountBetween(start, start + dataBlocks + allowed - 1); count > allowed)
            return Reject(dut,
                          "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                          count, n, SocketOf(dut), allowed);
    }

    if (const u32 covered = bad.CountBelow(8 * m_mainarea_sz_bytes); covered < bad.size())
        return Reject(dut, "Bad block %u on Skt%d lies beyond the bad-block bitmap", bad[covered], SocketOf(dut));
    return 0;
}

void IceraScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (block >= m_dwNumHeaderCpy)
        return;

    if (page == kHeaderPage) {
        BuildHeaderPages(block, data[0]);
        m_pages.Serve(mode, data);
    } else if (page == kBitmapPage) {
        BuildBitmapPages();
        m_pages.Serve(mode, data);
    }
    // A header copy never moves: a socket in which its block is bad goes without it.
    for (int dut : kDuts) {
        if (m_dwMaxBBallowedWithinHeaderArea != 0 && BadBlocks(dut).IsBad(block)) {
            mode = DATA_MODE_SET;
            data[dut] = nullptr;
        }
    }
}

void IceraScheme::BuildHeaderPages(u32 copy, const u8* imagePage)
{
    for (int dut : kDuts) {
        const Bytes page = m_pages.CopyOf(dut, imagePage);
        BBMgr_SwapEndian(page.data());
        PageWriter(page).At(kDeviceBlocksOffset).Le32(m_dev_blocks).Le32(static_cast<u8>(copy));
    }

    const auto bootCopyStart = [this](u64 n) { return m_dwNumHeaderCpy + n * m_dwBootCodeBlocks; };
    for (u32 n = 0; n < kBootEntries; ++n)
        StoreBootBlock(kBootEntriesOffset + 4 * n, bootCopyStart(n));
    if (m_variant.namesLastBootBlock)
        StoreBootBlock(kLastBootBlockOffset, bootCopyStart(kBootEntries) - 1);

    for (int dut : kDuts) {
        const Bytes page = m_pages.Page(dut);
        PageWriter(page).Le32(CalculateChecksumI4(Slice(page, kChecksumBytes, kChecksummedBytes)));
        Seal(page);
    }
}

/// Writes into each socket's header where a block of the boot area lies there.
void IceraScheme::StoreBootBlock(u32 offset, u64 logical)
{
    PerDut<u32> physical;
    BlockNumTranslate(static_cast<u32>(std::min<u64>(logical, m_dev_blocks)), physical.data(), m_dwNumHeaderCpy);
    for (int dut : kDuts)
        PageWriter(m_pages.Page(dut)).At(offset).Le32(physical[dut]);
}

void IceraScheme::BuildBitmapPages()
{
    for (int dut : kDuts) {
        const Bytes page = m_pages.Erased(dut);
        PageWriter(page).Fill(0, m_mainarea_sz_bytes);
        for (u32 block : BadBlocks(dut).Between(0, 8 * m_mainarea_sz_bytes - 1))
            page[block / 8] |= 1 << block % 8;
        Seal(page);
    }
}

/// Adds the ECC to a page in the target's byte order, and turns it into the bus's.
void IceraScheme::Seal(Bytes page)
{
    for (u32 fragment = 0; fragment < Fragments(); ++fragment)
        PageWriter(page).At(EccOffset(fragment)).Le(FragmentEcc(page, fragment), m_variant.eccBytes);
    BBMgr_SwapEndian(page.data());
}

int IceraScheme::BB_InitialHandleBBMark()
{
    m_lastAnalysedCopy.reset();
    m_BadBlockInfo_p.Fill(0);
    return 1;
}

int IceraScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    if (static_cast<u32>(index) >= m_dwNumHeaderCpy)
        return 0;
    block = index;
    page = kBitmapPage;
    return 1;
}

/// A block that is bad in any copy stays bad.
int IceraScheme::BB_TableAnalyzeResult(int index, u16** data)
{
    if (static_cast<u32>(index) >= m_dwNumHeaderCpy)
        return 0;
    for (int dut : kDuts) {
        if (!IsActive(dut))
            continue;
        std::vector<u8> page = ReadBackPage(data[dut]);
        BBMgr_SwapEndian(page.data());
        if (!PassesEcc(page, index, dut)) {
            Log("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        for (u32 block = 0; block < std::min(m_dev_blocks, 8 * m_mainarea_sz_bytes); ++block) {
            if (page[block / 8] >> block % 8 & 1)
                m_BadBlockInfo_p[block] |= DutBit(dut);
        }
    }
    m_lastAnalysedCopy = index;
    return 1;
}

/// The ECC only detects here; nothing is corrected.
bool IceraScheme::PassesEcc(Bytes page, int index, int dut) const
{
    for (u32 fragment = 0; fragment < Fragments(); ++fragment) {
        const u64 stored = PageReader(page).At(EccOffset(fragment)).Le(m_variant.eccBytes);
        if (const u64 computed = FragmentEcc(page, fragment); computed != stored) {
            PrintMismatch(index, dut, fragment, computed, stored);
            return false;
        }
        PageWriter(page).At(EccOffset(fragment)).Le(stored, m_variant.eccBytes);
    }
    return true;
}

int IceraScheme::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    if (!badBlockInfo || m_lastAnalysedCopy != m_dwNumHeaderCpy - 1)
        return 0;
    std::ranges::copy(m_BadBlockInfo_p, badBlockInfo);
    return 1;
}
