#include "bbm/SectorEcc.h"
#include "schemes/replacement/Gbbm22Scheme.h"

namespace {

constexpr u32 kBootAreaBlocks = 8;

/// GBBM 2.2 behind a boot area. There bad blocks are skipped, into the padding that the boot code leaves.
class BBMgr_ADI_XSR : public Gbbm22Scheme {
public:
    explicit BBMgr_ADI_XSR(const BB_SCHEME_PARAMS& params);
    ~BBMgr_ADI_XSR() override { dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;

private:
    /// Takes the place of the second header, which this scheme does not write.
    static constexpr Kind kEmptyMap = kSecondHeader;

    void CheckLayout();
    void WriteStructure(int dut, Kind kind, Bytes main) const override;
    void SetSpareAreaValuesLargeDW(ConstBytes sector, Bytes chunk) const override;
    void GetECC(ConstBytes sector, Bytes code) const;
    PcbContents ContentsOf(u32 pcb) const override;

    u32 m_dwBootLoaderBlks = 0;
};

BBMgr_ADI_XSR::BBMgr_ADI_XSR(const BB_SCHEME_PARAMS& params)
    : Gbbm22Scheme(params, {.lockedHeaderNames = 5,
                            .lastKind = kEmptyMap,
                            .tableVersion = 0x00010000,
                            .tableMayCountBytes = true,
                            .bootBlocks = kBootAreaBlocks})
{}

void BBMgr_ADI_XSR::Initialize()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    ReadPartitionsWhilePresent();
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partitions.size()));
    InitializeReserve();
    m_dwBootLoaderBlks = Required("BootCode SizeBlock");
    Log("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", m_usRBAStartNo, m_usRBABlkAmount,
        m_dwBootLoaderBlks);
    LogUnlockedArea();
    CheckLayout();

    SelectBlocks(m_dwBootLoaderBlks, kBootAreaBlocks, false);
    SelectBlocks(m_usRBAStartNo, m_usRBAStartNo + PcbCount(), true);
    SelectBlocks(m_usRBAStartNo + PcbCount(), m_dev_blocks, false);
    CommitSelection();
}

void BBMgr_ADI_XSR::CheckLayout()
{
    CheckAreasFit();
    CheckUnlockedArea();
    if (m_dwBootLoaderBlks >= kBootAreaBlocks)
        Fail(Error::BadSetting, "bootloader block size overlaps with XSR area");
    CountDataBlocks();
    if (m_dataBlocks != m_usRBAStartNo)
        Fail(Error::BadSetting, "RBA area is not at the end of the image");
}

int BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    // Not XsrScheme's, which would build the control pages before the boot area has been judged.
    int stop = BadBlockMgr::BadBlocksReadNotify(); // NOLINT(bugprone-parent-virtual-call)
    if (stop)
        return stop;
    for (int dut : kDuts) {
        const u32 needed = BadBlocks(dut).CountBelow(kBootAreaBlocks);
        if (needed > kBootAreaBlocks - m_dwBootLoaderBlks)
            stop |= Reject(
                dut,
                "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
                needed, SocketOf(dut));
    }
    return stop ? stop : PCBBufferGenerate();
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical >= kBootAreaBlocks)
        return Gbbm22Scheme::BlockNumTranslate(logical, physical);
    // Block 0 never moves.
    for (int dut : kDuts)
        physical[dut] = BadBlocks(dut).Skip(logical, 1);
}

void BBMgr_ADI_XSR::WriteStructure(int dut, Kind kind, Bytes main) const
{
    if (kind == kEmptyMap)
        WriteMap(main, {});
    else
        Gbbm22Scheme::WriteStructure(dut, kind, main);
}

void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(ConstBytes sector, Bytes chunk) const
{
    Gbbm22Scheme::SetSpareAreaValuesLargeDW(sector, chunk);
    GetECC(sector, chunk.subspan(kChunkEccOffset));
}

void BBMgr_ADI_XSR::GetECC(ConstBytes sector, Bytes code) const
{
    // The usual 24 bits, rotated so that they begin with LP4, or on a 16-bit bus with LP6.
    constexpr u32 kCodeBytes = 3;
    const SectorEcc usual = EccGen3(sector, true);
    const u64 bits = PageReader(usual).Le(kCodeBytes);
    const u32 rotation = Is16Bit() ? 6 : 4;
    PageWriter(code).Le(bits >> rotation | bits << (8 * kCodeBytes - rotation), kCodeBytes);
}

XsrScheme::PcbContents BBMgr_ADI_XSR::ContentsOf(u32 pcb) const
{
    PcbContents contents = Gbbm22Scheme::ContentsOf(pcb);
    if (pcb == FirstUpcb() || pcb == Lpcb())
        contents[kMapSequelSlot] = {kEmptyMap};
    return contents;
}

} // namespace

BB_SCHEME(BBMgr_ADI_XSR, 0xAC, "XSR with ADI solution");
