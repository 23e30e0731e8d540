// Where the blocks of an IM file go in each socket.

#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"

int BBMgr_MTK_WCT_V310::MapBlocks()
{
    m_positionMap.Clear();
    // The pages of a written device leave no standard mark: there the standard scan takes data for marks.
    for (int dut : kDuts) {
        if (!m_indicatorsRead && !BadBlocks(dut).empty())
            DoubtPlacement(dut, Format("Blocks %s read as bad by the standard scan, which takes a written device's "
                                       "data for marks; a read needs \"bad block detection\" 1",
                                       Listed(BadBlocks(dut)).c_str()));
    }
    for (int dut : kDuts)
        m_sockets[dut] = {BadBlocks(dut), std::vector<Extent>(m_bootRegions.size()),
                          std::vector<Extent>(m_codeImages.size())};
    for (int dut : kDuts) {
        if (const int stop = MapSocket(dut))
            return stop;
    }
    return 0;
}

// A rejected socket's file system is still placed: its patches decide which sockets behind it get fresh parity.
int BBMgr_MTK_WCT_V310::MapSocket(int dut)
{
    const auto reject = [&] { return Reject(dut, "Not enough blocks on SKT %d \n", SocketOf(dut)); };
    if (!MakeLastGoodBlockTable(dut) && ReportRejected(dut))
        return 1;
    // The code starts where the boot regions end, so it cannot be placed without them.
    if (!(MakeBootRemapTable(dut) && MakeCodeRemapTable(dut)) && reject())
        return 1;
    return MakeFSRemapTable(dut) ? 0 : reject();
}

bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int dut)
{
    const auto block = BadBlocks(dut).GoodDown(m_dev_blocks - 1);
    if (block) {
        m_sockets[dut].unusable.Add(*block);
        MapBlock(dut, kRemarkBlock, *block);
    }
    return block.has_value();
}

// True while the reserve suffices. It counts in the blocks whose physical numbers are the image's logical ones.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int dut, const tImage& image) const
{
    if (image.reserve == 0 || image.size == 0)
        return true;
    const auto last = static_cast<u32>(std::min<u64>(image.End(), m_dev_blocks) - 1);
    return m_sockets[dut].unusable.CountBetween(image.start, last) <= image.reserve;
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int dut)
{
    u64 cursor = 0;
    for (u32 index = 0; index < m_bootRegions.size(); ++index) {
        const tImage& region = m_bootRegions[index];
        if (!BadBlockOverNum(dut, region))
            return false;
        // The first region's reserve counts from its logical start, although the region is placed from block 0.
        u64 first = region.start;
        if (index == 0) {
            if (!MapFirstBootRegion(dut, cursor))
                return false;
        } else {
            if (region.size != 0 && !SkipUnusable(dut, cursor))
                return false;
            first = cursor;
            if (!MapOnControlList(dut, region, cursor))
                return false;
        }
        m_sockets[dut].boot[index] = Extent::Of(region, first, cursor);
        cursor = m_sockets[dut].boot[index].end;
    }
    return true;
}

// The boot ROM knows no control list: it reads the first good blocks. The list goes on behind the last of them.
bool BBMgr_MTK_WCT_V310::MapFirstBootRegion(int dut, u64& cursor) const
{
    const tImage& region = m_bootRegions[0];
    for (u64 block = region.start; block < region.End(); ++block) {
        const u32 physical = m_sockets[dut].unusable.GoodUp(static_cast<u32>(cursor));
        if (physical >= m_dev_blocks)
            return false;
        Place(dut, block, physical, physical);
        cursor = physical + 1;
    }
    const auto listed = std::ranges::find(m_ctrlInfo, cursor - 1);
    if (listed != m_ctrlInfo.end())
        cursor = listed - m_ctrlInfo.begin() + 1;
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int dut)
{
    u64 cursor = m_sockets[dut].MainAreaStart();
    for (u32 index = 0; index < m_codeImages.size(); ++index) {
        const tImage& image = m_codeImages[index];
        const u64 first = cursor;
        if (!BadBlockOverNum(dut, image))
            return false;
        if (!(index == 0 ? MapFirstCodeImage(dut, cursor) : MapOnControlList(dut, image, cursor)))
            return false;
        if (image.Has(tImage::kRotated))
            Rotate(dut, image);
        m_sockets[dut].code[index] = Extent::Of(image, first, cursor);
        cursor = m_sockets[dut].code[index].end;
    }
    return true;
}

// The blocks of the first image keep their positions; one that meets a bad block moves behind the image.
bool BBMgr_MTK_WCT_V310::MapFirstCodeImage(int dut, u64& cursor) const
{
    const tImage& image = m_codeImages[0];
    u64 position = cursor;
    cursor += image.size;
    for (u64 block = image.start; block < image.End(); ++block, ++position) {
        if (position >= m_ctrlInfo.size())
            return false;
        u64 taken = position;
        if (m_sockets[dut].unusable.IsBad(m_ctrlInfo[position])) {
            if (!SkipUnusable(dut, cursor))
                return false;
            taken = cursor++;
        }
        Place(dut, block, m_ctrlInfo[taken], position);
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::MapOnControlList(int dut, const tImage& image, u64& cursor) const
{
    for (u64 block = image.start; block < image.End(); ++block, ++cursor) {
        if (!SkipUnusable(dut, cursor))
            return false;
        Place(dut, block, m_ctrlInfo[cursor], cursor);
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::SkipUnusable(int dut, u64& position) const
{
    while (position < m_ctrlInfo.size() && m_sockets[dut].unusable.IsBad(m_ctrlInfo[position]))
        ++position;
    return position < m_ctrlInfo.size();
}

void BBMgr_MTK_WCT_V310::Place(int dut, u64 logical, u32 physical, u64 position) const
{
    MapBlock(dut, logical, physical);
    if (logical < m_dev_blocks)
        m_positionMap.Set(dut, static_cast<u32>(logical), static_cast<u32>(position));
}

// The first block, which lists the others, takes the last place.
void BBMgr_MTK_WCT_V310::Rotate(int dut, const tImage& image) const
{
    for (const SocketMaps* maps : {&m_blockMap, &m_positionMap}) {
        const std::span<u32> entries = image.EntriesIn(maps->Of(dut));
        if (!entries.empty())
            std::ranges::rotate(entries, entries.end() - 1);
    }
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int dut)
{
    for (Region& region : m_regions)
        region.blocks.DropPatches(dut);
    for (Region& region : m_regions) {
        const u32 tablePages = DivideRoundingUp(region.blocks.tableBytes, m_mainarea_sz_bytes);
        const MappedRegion::Rules rules = {.tableRoom = u64{tablePages} * m_mainarea_sz_bytes,
                                           .tableMayTakeCursor = true};
        if (region.blocks.Place(dut, m_sockets[dut].unusable, m_blockMap, rules) != MappedRegion::Shortage::None)
            return false;
    }
    return true;
}
