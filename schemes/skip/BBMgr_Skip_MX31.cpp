#include "ecc/Hamming.h"
#include "schemes/skip/DpsBootScheme.h"

namespace {

constexpr DpsBootScheme::Layout kLayout = {.pages = 8, .bytes = 8 * 2112, .sectorStride = DpsPage::kHammingStride};
constexpr u32 kProtectedSectors = 12; ///< three pages
constexpr u32 kMovedMarkOffset = 48;

/// The boot layout for pages of 2048 bytes, with Hamming codes over each sector's data and first three spare bytes.
class BBMgr_Skip_MX31 : public DpsBootScheme {
public:
    explicit BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& params) : DpsBootScheme(params, kLayout)
    {
        MoveMarkOnRequest(kMovedMarkOffset);
    }
    ~BBMgr_Skip_MX31() override { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

    void Initialize() override;

private:
    int BuildPages(int dut) override;
};

void BBMgr_Skip_MX31::Initialize()
{
    DpsBootScheme::Initialize();
    for (u32 block = 0; block < m_dev_blocks; ++block)
        SelectBlock(block, block < EndBlock() || block >= FirstTopBlock());
    CommitSelection();
    if (!LoadBootPages())
        Fail(Error::OutOfRange);
}

int BBMgr_Skip_MX31::BuildPages(int dut)
{
    const DpsPage dps = PatchDps(dut);
    for (u32 index = 0; index < kProtectedSectors; ++index) {
        const Bytes sector = dps.Sector(index);
        PageWriter(sector)
            .At(DpsPage::kHammingOffset)
            .Le(ecc::make_ecc_512byte(sector), 3)
            .Le16(ecc::make_ecc_3byte(sector.subspan(kSectorBytes)));
    }
    return 0;
}

} // namespace

BB_SCHEME(BBMgr_Skip_MX31, 0x86, "Skip_MX31");
