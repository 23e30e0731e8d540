#include "schemes/bootrom/TopDownMapScheme.h"

namespace {

/// Two boot images that skip their bad blocks into the padding behind them, then a file system with a top-down block
/// map. The reserve is as large as the limit of bad blocks.
class BBMgr_TI_XL_FFX3 : public TopDownMapScheme {
public:
    using TopDownMapScheme::TopDownMapScheme;
    ~BBMgr_TI_XL_FFX3() override { dbgprintf("BBMgr_TI_XL_FFX3: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    int BadBlocksReadNotify() override;

private:
    struct BootImage {
        u32 start;
        u32 paddingStart;
        u32 end;

        /// An image that is longer than its gap is cut.
        static BootImage In(u32 start, u32 end, u32 blocks)
        {
            return {start, start + std::min(blocks, end - start), end};
        }
        u32 Padding() const { return end - paddingStart; }
    };

    u32 FileSystemStart() const override { return m_second.end; }
    u32 ReplacementEntry(u32 bad) const override;
    Extent HeaderExtent() const override;

    void ReadLayout();
    int CheckBootArea(int dut) const;
    u32 BootBlock(int dut, u32 logical) const;

    BootImage m_first = {};
    BootImage m_second = {};
};

void BBMgr_TI_XL_FFX3::Initialize()
{
    // Not the block map's own: that would size the reserve and set a special mark.
    BadBlockMgr::Initialize();
    ReadLayout();
    for (const BootImage& image : {m_first, m_second})
        SelectBlocks(image.paddingStart, image.end, false);
    SetUpReserve();
    if (FileSystemStart() > m_userBlocks)
        Fail(Error::BadSetting, "File System start block lies beyond the UBA area.");
}

void BBMgr_TI_XL_FFX3::ReadLayout()
{
    const u32 firstStart = Optional("TI Parition: 1st Image Start Block", 0);
    const u32 secondStart = Optional("TI Partition: 2nd Image Start Block", 53);
    const u32 fileSystemStart = Optional("TI Partition: FS Image Start Block", 165);
    const u32 firstBlocks = Optional("TI Partition: 1st Image Code Size (blocks)", 52);
    const u32 secondBlocks = Optional("TI Partition: 2nd Image Code Size (blocks)", 56);
    Log("1st ptn, start at blk #%d, total #%d blks\n", firstStart, firstBlocks);
    Log("2nd ptn, start at blk #%d, total #%d blks\n", secondStart, secondBlocks);
    Log("FFX ptn, start at blk #%d\n", fileSystemStart);

    if (firstStart >= secondStart || secondStart >= fileSystemStart)
        Fail(Error::BadSetting, "Image 1 followed by 2 then File System");
    m_first = BootImage::In(firstStart, secondStart, firstBlocks);
    m_second = BootImage::In(secondStart, fileSystemStart, secondBlocks);
}

int BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    // The boot area is judged between the framework's checks and the map.
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    int stop = 0;
    for (int dut : kDuts)
        stop |= CheckBootArea(dut);
    return stop ? stop : BMPBufferGenerate();
}

int BBMgr_TI_XL_FFX3::CheckBootArea(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    // The bad blocks in front of the first image count against its padding too.
    if (const u32 count = bad.CountBelow(m_first.end); count > m_first.Padding())
        return Reject(dut,
                      "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                      count, SocketOf(dut));
    if (const u32 count = bad.CountBetween(m_second.start, m_second.end - 1); count > m_second.Padding())
        return Reject(dut,
                      "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                      count, SocketOf(dut));

    for (u32 block = m_first.start - bad.CountBelow(m_first.start); block < m_first.start; ++block)
        if (IsSelected(block))
            return Reject(dut, "Bad blocks push block %u into Image 1 on Skt%d", block, SocketOf(dut));
    return 0;
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical >= FileSystemStart()) {
        TopDownMapScheme::BlockNumTranslate(logical, physical);
        return;
    }
    for (int dut : kDuts)
        physical[dut] = BootBlock(dut, logical);
}

/// Padding is never programmed, and stands at block 0.
u32 BBMgr_TI_XL_FFX3::BootBlock(int dut, u32 logical) const
{
    if (logical < m_first.start)
        return BadBlocks(dut).Skip(logical);
    const BootImage& image = logical < m_second.start ? m_first : m_second;
    return logical < image.paddingStart ? BadBlocks(dut).Skip(logical, image.start) : 0;
}

u32 BBMgr_TI_XL_FFX3::ReplacementEntry(u32 bad) const
{
    u32 entry = bad - FileSystemStart();
    InsertParityBit(entry, kOddParity, 31);
    return entry;
}

/// The header gives the file system 3 reserve blocks of every 128, whatever the reserve really has.
BlockMapScheme::Extent BBMgr_TI_XL_FFX3::HeaderExtent() const
{
    const u32 blocks = m_dev_blocks - FileSystemStart();
    const u32 reserve = blocks * 3 / 128;
    return {blocks - reserve, reserve};
}

} // namespace

BB_SCHEME(BBMgr_TI_XL_FFX3, 0x8D, "TI X-Loader and FFX3.0");
