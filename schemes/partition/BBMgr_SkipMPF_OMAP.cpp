#include "schemes/partition/PagePartitionScheme.h"

/// Up to 16 "SMP" partitions. The first is filled with copies of image block 0, of which the boot ROM takes the first
/// that it can read; it has room for one bad block. The blocks outside every partition stay selected.
class BBMgr_SkipMPF_OMAP : public PagePartitionScheme {
public:
    using PagePartitionScheme::PagePartitionScheme;
    void Initialize() override;
    void NewImageDataNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    ~BBMgr_SkipMPF_OMAP() override { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

private:
    bool TakesBootBlock(u32 block) const;

    Bytes m_bootBlock; ///< in the host's work space
};

void BBMgr_SkipMPF_OMAP::Initialize()
{
    PagePartitionScheme::Initialize();
    ReadPagePartitions(kMaxPartitions);
    if (m_partitions.empty())
        Fail(Error::BadSetting, "SMP Partition Number is 0: there is no boot partition.");

    Partition& boot = m_partitions.front();
    boot.length = boot.end > boot.start ? boot.Size() - 1 : 0;
    SelectBlocks(boot.start, boot.DataEnd(), true);
    DeselectTails(0);
    CommitSelection();
}

void BBMgr_SkipMPF_OMAP::NewImageDataNotify()
{
    m_bootBlock = WorkSpace(ImageOffset(1));
    FetchImage(0, m_bootBlock);
}

bool BBMgr_SkipMPF_OMAP::TakesBootBlock(u32 block) const
{
    // Blocks below the boot partition take it too.
    return block <= m_partitions.front().end &&
           std::none_of(m_partitions.begin() + 1, m_partitions.end(),
                        [block](const Partition& later) { return later.HoldsData(block); });
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (!TakesBootBlock(block)) {
        PagePartitionScheme::PageDataGet(block, page, mode, data, image);
        return;
    }
    // One copy serves all sockets at once. A streamed window holds no copy of block 0: there each socket is given it
    // on its own.
    u8* const copy = Slice(m_bootBlock, ImageOffset(0, page), m_page_sz_bytes).data();
    ServeAll(mode, data, copy);
    if (image.kind == ImagePageInfo::kStreamed)
        mode = DATA_MODE_SET;
}

BB_SCHEME(BBMgr_SkipMPF_OMAP, 0x78, "Skip with Partition style");
