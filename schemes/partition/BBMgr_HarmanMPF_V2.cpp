#include "schemes/partition/BBMgr_HarmanMPF.h"

/// From partition 5 on the user gives the pages of data, and the rest of the last data block stays erased.
class BBMgr_HarmanMPF_V2 : public BBMgr_HarmanMPF {
public:
    using BBMgr_HarmanMPF::BBMgr_HarmanMPF;
    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    ~BBMgr_HarmanMPF_V2() override { dbgprintf("BBMgr_HarmanMPF_V2: dtor\n"); }

private:
    static constexpr u32 kFirstTrimmedIndex = 4;

    /// The last page of a partition that gets data.
    struct LastPage {
        u32 block;
        u32 page;
    };

    std::vector<LastPage> m_lastPages;
};

void BBMgr_HarmanMPF_V2::Initialize()
{
    BBMgr_HarmanMPF::Initialize();
    m_lastPages.clear();
    // Partitions behind an unused one are never trimmed.
    for (u32 index = 0; IsPartitionUsed(index); ++index) {
        if (index < kFirstTrimmedIndex)
            continue;
        const u32 validPages = Required(Format("QMP Partition %d validpagecnt", index + 1).c_str());
        const u32 wholeBlocks = m_partitions[index].length - 1;
        // One page more than the count is programmed. A count that ends before the last block wraps: nothing is cut.
        m_lastPages.push_back({m_partitions[index].start + wholeBlocks, validPages - wholeBlocks * m_pages_per_blk});
    }
}

void BBMgr_HarmanMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    const bool trimmed = std::ranges::any_of(m_lastPages, [&](const LastPage& last) {
        return block == last.block && page > last.page && page < m_pages_per_blk;
    });
    ServeAll(mode, data, trimmed ? nullptr : ImagePage(block, page, image));
}

BB_SCHEME(BBMgr_HarmanMPF_V2, 0xDD, "Harman Multiple Partition V2 style");
