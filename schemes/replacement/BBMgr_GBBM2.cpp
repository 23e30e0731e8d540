#include "schemes/replacement/Gbbm2Scheme.h"

namespace {

/// Plain GBBM2. It has no PCB pages for devices of 2048-word pages.
class BBMgr_GBBM2 : public Gbbm2Scheme {
public:
    explicit BBMgr_GBBM2(const BB_SCHEME_PARAMS& params) : Gbbm2Scheme(params, kLBMP, WidePage::NoSpare) {}
    ~BBMgr_GBBM2() override { dbgprintf("BBMgr_GBBM2: dtor\n"); }

    void Initialize() override;

private:
    PcbContents ContentsOf(u32 pcb) const override;
};

void BBMgr_GBBM2::Initialize()
{
    ReadParameters();
    CheckAreas();
    SelectPcbs(m_dataBlocks);
    CommitSelection();
}

XsrScheme::PcbContents BBMgr_GBBM2::ContentsOf(u32 pcb) const
{
    if (m_page_size == 2048)
        Fail(Error::Configuration, "Under development.");
    return Gbbm2Scheme::ContentsOf(pcb);
}

} // namespace

BB_SCHEME(BBMgr_GBBM2, 0x21, "Samsung GBBM2");
