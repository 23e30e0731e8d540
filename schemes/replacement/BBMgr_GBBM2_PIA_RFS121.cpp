#include "bbm/SectorEcc.h"
#include "ecc/Hamming.h"
#include "schemes/replacement/Gbbm22Scheme.h"

namespace {

/// GBBM 2.2 with an open-ended partition table and a 4-byte code. The LPCB names itself; the PCB blocks are read back.
class BBMgr_GBBM2_PIA_RFS121 : public Gbbm22Scheme {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params);
    ~BBMgr_GBBM2_PIA_RFS121() override { dbgprintf("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    void Initialize() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

private:
    void InitializePartInfo();
    void SetSpareAreaValuesLargeDW(ConstBytes sector, Bytes chunk) const override;
    static void GetECC(ConstBytes sector, Bytes code);
};

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params)
    : Gbbm22Scheme(params, {.lockedHeaderNames = 4, .lastKind = kLBMP, .tableMayCountBytes = true})
{
    dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::Initialize()
{
    InitializePartInfo();
    InitializeReserve();
    ReadUbaStart();
    LogUnlockedArea();
    CheckAreas();
    SelectPcbsAndCommit();
}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo()
{
    ReadPartitionsWhilePresent();
    // The count assumes that exactly one partition starts at 0. With none the table gains an entry of zeros, and with
    // more it loses its last entries.
    const auto startsLater = [](const PartitionEntry& entry) { return entry.start != 0; };
    const u32 count = std::min(1 + static_cast<u32>(std::ranges::count_if(m_partitions, startsLater)), kMaxPartitions);
    m_partitions.resize(count);
    dbgprintf("m_partition_num = %d\n", count);
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(ConstBytes sector, Bytes chunk) const
{
    Gbbm22Scheme::SetSpareAreaValuesLargeDW(sector, chunk);
    GetECC(sector, chunk.subspan(kChunkEccOffset));
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(ConstBytes sector, Bytes code)
{
    constexpr u8 kEvenParity = 0xF0;
    constexpr u8 kOddParity = 0xA0;
    PageWriter(code).Bytes(EccGen3(sector, true)).U8(ecc::HammingOf(sector).parity ? kOddParity : kEvenParity);
}

} // namespace

BB_SCHEME(BBMgr_GBBM2_PIA_RFS121, 0x4D, "Samsung GBBM2.2 For PIA File");
