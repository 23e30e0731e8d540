#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Three partitions at fixed blocks: boot code, tokens and OS image. Bad blocks are skipped inside each. The first two
/// end in a reserve as long as their limit of bad blocks, whose image blocks are not programmed.
class BBMgr_PalmMP : public BBMgr_Skip {
public:
    explicit BBMgr_PalmMP(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
    {
        dbgprintf("BBMgr_PalmMP: contruct\n");
    }
    ~BBMgr_PalmMP() override { dbgprintf("BBMgr_PalmMP: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    int BadBlocksReadNotify() override;

private:
    u32 BootCodeReserve() const { return m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; }
    u32 TokensReserve() const { return m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; }
    u32 TopCommonGoodBlock();
    int JudgePartitions(int dut);

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;
};

void BBMgr_PalmMP::Initialize()
{
    BBMgr_Skip::Initialize();
    m_dwBootCodeMaxBB = RequiredFeature(*m_prog_api_p, "PMP: BootCode Parition MaxBB");
    m_dwTokensMaxBB = RequiredFeature(*m_prog_api_p, "PMP: Tokens Parition MaxBB");
    m_dwTokensPhyStartBlock = RequiredSetting(*m_prog_api_p, "PMP: Tokens Parition Physical Block starts", "Missed ");
    m_dwOSImagePhyStartBlock =
        RequiredSetting(*m_prog_api_p, "PMP: OS Image Parition Physical Block starts", "Missed ");
    if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
        Fail(Error::BadSetting, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    if (u64{m_dwTokensPhyStartBlock} + m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock)
        Fail(Error::BadSetting, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

    SelectBlocks(BootCodeReserve(), m_dwTokensPhyStartBlock, false);
    SelectBlocks(TokensReserve(), m_dwOSImagePhyStartBlock, false);
    CommitSelection();
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", m_dwBootCodeMaxBB, m_dwTokensMaxBB,
              m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
}

u32 BBMgr_PalmMP::NumBlocksProgGet()
{
    // The two reserves come out of the socket's allowance; the OS image has room for the rest of it.
    return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB);
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical >= m_dwOSImagePhyStartBlock)
        BlockNumTranslate_Skip(logical, physical, m_dwOSImagePhyStartBlock);
    else if (logical >= m_dwTokensPhyStartBlock && logical < TokensReserve())
        BlockNumTranslate_Skip(logical, physical, m_dwTokensPhyStartBlock);
    else if (logical < BootCodeReserve())
        BlockNumTranslate_Skip(logical, physical, 0);
    else
        std::fill_n(physical, MAX_SOCKET_NUM, TopCommonGoodBlock());
}

/// Where the blocks of a reserve go in the operations that do not ask the program map, such as read.
u32 BBMgr_PalmMP::TopCommonGoodBlock()
{
    for (u32 block = m_dev_blocks; block-- > NumBlocksProgGet();) {
        if (std::ranges::none_of(kDuts, [&](int dut) { return BadBlocks(dut).IsBad(block); }))
            return block;
    }
    Fail(Error::BadSetting, "Too many BadBlocks ERROR: Please use another chip to load!");
}

int BBMgr_PalmMP::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;

    int stop = 0;
    for (int dut : kDuts)
        stop |= JudgePartitions(dut);
    return stop;
}

int BBMgr_PalmMP::JudgePartitions(int dut)
{
    const u32 bootCode = BadBlocks(dut).CountBelow(m_dwTokensPhyStartBlock);
    const u32 tokens = BadBlocks(dut).CountBelow(m_dwOSImagePhyStartBlock) - bootCode;
    if (bootCode > m_dwBootCodeMaxBB)
        return Reject(dut, "There are too many bad blocks#%d in bootcode partition on DUT%d \n", bootCode, dut + 1);
    if (tokens > m_dwTokensMaxBB)
        return Reject(dut, "There are too many bad blocks#%d in tokens partition on DUT%d \n", tokens, dut + 1);
    return 0;
}

} // namespace

BB_SCHEME(BBMgr_PalmMP, 0x5D, "Palm MultiPartition");
