#include "schemes/mtk/MtkScheme.h"

#include <utility>

void MtkScheme::Initialize()
{
    BadBlockMgr::Initialize();
    m_blockMap = NewSocketMaps();
    m_pages = NewSocketPages();
}

void MtkScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    if (*m_prog_api_p->CurrentOpGet() == OP_READ)
        RejectDoubtedReads();
    m_blockMap.Translate(logical, physical);
    for (int dut : kDuts) {
        if (physical[dut] == kUnmapped) {
            physical[dut] = m_dev_blocks - 1;
            TraceUnmapped(logical, dut);
        }
    }
}

// The host switches a reported socket off, and the read goes on with the others.
void MtkScheme::RejectDoubtedReads()
{
    for (int dut : kDuts) {
        if (!m_doubtedPlacement[dut].empty())
            RejectUnfit(dut, std::exchange(m_doubtedPlacement[dut], {}));
    }
}

std::string MtkScheme::Listed(std::span<const u32> blocks)
{
    std::string text;
    for (u32 block : blocks)
        text += Format(text.empty() ? "%u" : ", %u", block);
    return text;
}

int MtkScheme::BadBlocksReadNotify()
{
    m_blockMap.Clear();
    for (std::string& reason : m_doubtedPlacement)
        reason.clear();
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    if (const int stop = MapBlocks())
        return stop;
    int stop = 0;
    for (int dut : kDuts)
        stop |= RejectBlocksBeyondDevice(dut);
    return stop;
}

// Such a block would be written at its logical number, while the tables name a block that does not exist.
int MtkScheme::RejectBlocksBeyondDevice(int dut)
{
    for (u32 logical = 0; logical < NumBlocksProgGet(); ++logical) {
        const u32 physical = m_blockMap.Get(dut, logical);
        if (physical != kUnmapped && physical >= m_dev_blocks && IsSelected(logical))
            return RejectUnfit(dut, Format("Block %u is placed beyond the device", logical));
    }
    return 0;
}

void MtkScheme::MapBlock(int dut, u64 logical, u64 physical) const
{
    if (logical < m_dev_blocks)
        m_blockMap.Set(dut, static_cast<u32>(logical), static_cast<u32>(std::min<u64>(physical, kUnmapped - 1)));
}

int MtkScheme::RejectUnfit(int dut, const std::string& reason) const
{
    return IsActive(dut) ? Reject(dut, "%s on Skt%d", reason.c_str(), SocketOf(dut)) : 0;
}

void MtkScheme::ReadImage(u64 offset, Bytes target) const
{
    if (FetchImage(offset, target) < target.size())
        Fail(Error::BadSetting,
             Format("The image ends before the layout data at offset 0x%llX", static_cast<unsigned long long>(offset)));
    SwapBuff(target);
}

u32 MtkScheme::ImageWord(u64 offset) const
{
    std::array<u8, sizeof(u32)> word;
    ReadImage(offset, word);
    return PageReader(word).Le32();
}

HostArray<u32> MtkScheme::NewBlockList(u32 entries) const
{
    // A list may have been made for a larger device than this one.
    constexpr u32 kLargestDevice = 0x10000;
    if (entries > std::max(m_dev_blocks, kLargestDevice))
        Fail(Error::BadSetting, Format("The image has a list of %u blocks, more than any device", entries));
    return {*m_prog_api_p, entries, kUnmapped};
}

void MtkScheme::DecodeWords(std::span<u32> words)
{
    PageReader bytes(BytesOf(words));
    for (u32& word : words)
        word = bytes.Le32();
}

mtk::MappedRegion MtkScheme::ReadRegionHeader(u32 block) const
{
    std::array<u8, MappedRegion::kHeaderBytes> header;
    ReadImage(ImageOffset(block), header);
    return {block, header};
}

void MtkScheme::LoadRegion(MappedRegion& region)
{
    const auto require = [&](bool holds, const char* fault) {
        if (!holds)
            Fail(Error::BadSetting, Format("The file-system region at block %u %s", region.start, fault));
    };
    require(region.End() > region.start, "is empty");
    require(region.End() <= m_dev_blocks, "ends beyond the device");
    require(region.dataBlocks <= region.entryCount, "has more data blocks than entries");
    RequireProgrammable(region.TableStart(), region.End());

    region.entries = NewBlockList(region.entryCount);
    ReadImage(ImageOffset(region.start) + MappedRegion::kHeaderBytes, BytesOf(region.entries));
    DecodeWords(region.entries);
}

void MtkScheme::RequireProgrammable(u64 first, u64 end)
{
    const Bytes buffer = m_pages.Page(0);
    const u32 limit = NumBlocksProgGet();
    for (u64 block = std::max<u64>(first, limit); block < std::min<u64>(end, m_img_blocks); ++block) {
        for (u32 page = 0; page < m_pages_per_blk; ++page) {
            FetchImage(ImageOffset(static_cast<u32>(block), page), buffer);
            if (!IsErased(buffer))
                Fail(Error::BadSetting, Format("Image block %u holds data, but only %u blocks are programmed",
                                               static_cast<u32>(block), limit));
        }
    }
}

void MtkScheme::SwapBuff(Bytes bytes) const
{
    if (m_swapsPairs && Is16Bit())
        SwapPairs(bytes);
}
