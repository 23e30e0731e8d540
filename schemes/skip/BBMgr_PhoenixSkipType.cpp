#include "bbm/BBMgr_Skip.h"

namespace {

/// Puts the image's first four blocks into a boot partition of eight, and the rest into a file system behind it. Bad
/// blocks are skipped inside each.
class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    explicit BBMgr_PhoenixSkipType(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
    {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }
    ~BBMgr_PhoenixSkipType() override { dbgprintf("BBMgr_PhoenixSkipType: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    int BadBlocksReadNotify() override;

private:
    static constexpr u32 kBootBlocks = 4;
    static constexpr u32 kFileSystemStart = 8;

    u32 Place(int dut, u32 logical) const;
    bool BootFits(int dut) const
    {
        return BadBlocks(dut).CountBelow(kFileSystemStart) <= kFileSystemStart - kBootBlocks;
    }
    bool FileSystemFits(int dut);

    u32 m_fileSystemBlocks = 0;
};

void BBMgr_PhoenixSkipType::Initialize()
{
    BBMgr_Skip::Initialize();
    m_fileSystemBlocks =
        Optional("Phoenix FileSystem Partition Length", m_dev_blocks - m_blk_bad_max - kFileSystemStart);

    const u64 end = u64{kBootBlocks} + m_fileSystemBlocks;
    SelectBlocks(0, end, true);
    SelectBlocks(end, m_dev_blocks, false);
    CommitSelection();
    if (Is16Bit())
        Log("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
            "16bit mode.\n");
}

u32 BBMgr_PhoenixSkipType::Place(int dut, u32 logical) const
{
    const BadBlockList& bad = BadBlocks(dut);
    return logical < kBootBlocks ? bad.GoodUp(0, logical) : bad.GoodUp(kFileSystemStart, logical - kBootBlocks);
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(u32 logical, u32* physical)
{
    // No range error: the last four logical blocks always land beyond the device, and every full read reaches them.
    for (int dut : kDuts)
        physical[dut] = Place(dut, logical);
}

int BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;

    // The host's answer to these rejections is not used.
    for (int dut : kDuts) {
        const bool fits[] = {BootFits(dut), FileSystemFits(dut)};
        for (int partition : {0, 1}) {
            if (!fits[partition])
                Reject(dut, "Not enough blocks in partition %d on skt %d \n", partition, SocketOf(dut));
        }
    }
    return 0;
}

bool BBMgr_PhoenixSkipType::FileSystemFits(int dut)
{
    // Less room than this is the partition's limit of bad blocks, wherever they lie.
    constexpr s64 kAmpleRoom = 20;
    const s64 room = s64{m_dev_blocks} - kFileSystemStart - m_fileSystemBlocks;
    if (room < 0)
        return true;
    if (room < kAmpleRoom)
        return BadBlocks(dut).CountBetween(kFileSystemStart, m_dev_blocks - 1) <= room;

    for (u32 logical = std::min(kBootBlocks + m_fileSystemBlocks, NumBlocksProgGet()); logical-- > kBootBlocks;) {
        if (IsSelected(logical))
            return Place(dut, logical) < m_dev_blocks;
    }
    return true;
}

} // namespace

BB_SCHEME(BBMgr_PhoenixSkipType, 0xCB, "Mixed style Multiple Partition");
