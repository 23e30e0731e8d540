// From logical blocks to dies, and from blocks to the image.

#include "stdnand/Walks.h"

// Turns logical block numbers into physical blocks, dies and die-relative blocks per socket, and
// walks an image over them. WalkImage translates each selected block of a range, sets the chip's
// ECC state for it and then runs the step on the dies that hold it. The window helpers tie image
// offsets to host memory and raise an error when the data is not wholly there.
StdNand::BlockRange StdNand::Clip(const ImagePageInfo& image, u32 blocks)
{
    return {image.first_block, static_cast<u32>(std::min<u64>(u64{image.first_block} + image.block_count, blocks))};
}

u32 StdNand::BlocksToCompare()
{
    const bool afterRead = *m_host->CurrentOpGet() == FlashProgAPI::kVerifyAfterRead;
    return afterRead ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
}

// physical is input and output and may be null, as may dieNumbers; dieBlocks must be given. Only a
// block below one of the two served counts goes through the scheme. Any other leaves physical as
// the caller filled it, so it must be filled beforehand.
int StdNand::BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieNumbers)
{
    PerDut<u32> fallback = {logical, logical, logical, logical};
    if (physical && (logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet())) {
        std::ranges::copy(fallback, physical);
        m_bb_mgr_p->BlockNumTranslate(logical, physical);
    } else if (physical) {
        std::copy_n(physical, MAX_SOCKET_NUM, fallback.begin());
    }

    const std::span dies(m_DieInfo_p, m_parms->Dies());
    for (int dut : kDuts) {
        // Schemes rely on this: a block that they place outside the device stays at its logical number.
        const u32 block = physical && physical[dut] < m_DevBlocks ? physical[dut] : fallback[dut];
        const auto die = std::ranges::find_if(
            dies, [block](const NandDieInfo& info) { return info.firstBlock <= block && block <= info.lastBlock; });
        const bool found = die != dies.end();
        // With the flag set and a die of blocks 1024 to 2047, block 1030 becomes 6. If no die
        // holds the block, its number stays whole and die 0 is reported.
        dieBlocks[dut] = found && Has(DeviceFlag::SubtractStartBlock) ? block - die->firstBlock : block;
        if (dieNumbers)
            dieNumbers[dut] = found ? static_cast<u32>(die - dies.begin()) : 0;
    }
    return 1;
}

StdNand::Placement StdNand::Translate(u32 logical)
{
    Placement at;
    at.physical.fill(logical);
    BlockNumTranslate(logical, at.physical.data(), at.dieBlocks.data(), at.dies.data());
    return at;
}

StdNand::Placement StdNand::Locate(u32 physical)
{
    Placement at;
    at.physical.fill(physical);
    // The null array keeps the bad-block scheme out, since the number is already physical.
    BlockNumTranslate(physical, nullptr, at.dieBlocks.data(), at.dies.data());
    return at;
}

Result StdNand::WalkImage(ImagePageInfo& image, BlockRange range, u64 offset, BlockStep step, Result failure)
{
    // The offset shifts only the number the host is asked about, not the block visited. A step
    // that does not pass yields failure whatever its own result, while an abort seen between
    // blocks comes back as Aborted.
    return ForEachSelectedBlock(range, BlockMap::Program, offset, [&](u32 block) {
        const Placement at = Translate(block);
        SetChipECC(QueryExpOnChipECCState(block));
        const Result result =
            ForEachDie(block, at, [&](const u32* dieBlocks) { return (this->*step)(image, block, dieBlocks); });
        return result == Result::Pass ? result : failure;
    });
}

StdNand::Extent StdNand::BlockExtent(u32 block)
{
    if (const DEVSECTORS* sectors = GetDevSectors(); sectors && block < GetNumSectors())
        return {sectors[block].first, sectors[block].last - sectors[block].first + 1};

    u64 first = 0;
    // A group of zero blocks ends the list. With 8 blocks of 4096 words before 100 of 65536, block
    // 10 is block 2 of the second group and starts at word 32768 + 131072 = 163840.
    for (const DEVSECTORGROUPS* group = GetDevSectorGroups(); group && group->blocks != 0; ++group) {
        if (block < group->blocks)
            return {first + u64{block} * group->blockWords, group->blockWords};
        first += u64{group->blocks} * group->blockWords;
        block -= group->blocks;
    }
    Fail(Error::OutOfRange);
}

void StdNand::FetchImage(u64 offset, ImagePageInfo& window)
{
    const u32 bytes = static_cast<u32>(window.end_data_p - window.beg_data_p + 1);
    // The host takes a 32-bit offset, so a larger one must fail before the cast cuts it.
    if (offset > 0xFFFFFFFF || m_host->ImageBufGet(static_cast<u32>(offset), &window, bytes) < bytes)
        Fail(Error::Configuration, "ImageBufGet Failed");
}

ImagePageInfo StdNand::BlockWindow(const HostBuffer& buffer, u32 block) const
{
    ImagePageInfo window = ImagePageInfo::Over(buffer.data(), buffer.size(), ImageOffset(block, 0));
    window.first_block = block;
    window.block_count = 1;
    return window;
}

u8* StdNand::InWindow(const ImagePageInfo& image, u64 offset, u64 bytes)
{
    u8* data = image.Find(offset, bytes);
    if (!data)
        Fail(Error::OutOfRange);
    return data;
}
