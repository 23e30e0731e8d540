#include "schemes/replacement/Gbbm2Scheme.h"

namespace {

/// GBBM2 for an image that carries data for the PCB blocks, which are therefore read back too. On large pages both
/// UPCBs are written, and each PCB block's first page is laid over the image's.
class BBMgr_GBBM2_UPCB : public Gbbm2Scheme {
public:
    explicit BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& params) : Gbbm2Scheme(params, kSecondHeader, WidePage::AsOn8Bit)
    {}
    ~BBMgr_GBBM2_UPCB() override { dbgprintf("BBMgr_GBBM2_UPCB: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;

private:
    /// Where the image has the LPCB's data.
    enum Location : u32 { kBehindUpcbs = 0, kLastBlock = 1, kLastBlockButReadBehindUpcbs = 2 };

    void ReadLpcbLocation();
    /// On a 16-bit bus with 512-word pages, the page address that the first UPCB and the LPCB carry in their first
    /// spare word reads as a bad-block mark. A job that programs scans before it writes them; any other job scans a
    /// device that may hold them, and cannot tell them from bad blocks.
    bool MayTakePcbsForBad() const;
    /// The listed blocks among which a written device's first UPCB and LPCB lie: those from the RBA start up, and
    /// from the device's end down, each up to the first good block.
    std::vector<u32> PcbLookalikes(int dut) const;
    PcbContents ContentsOf(u32 pcb) const override;
    const u8* PcbImagePage(u32 pcb, const ImagePageInfo& image) override;
    /// Any page of the image area: in the window, or else fetched into m_extraPage.
    const u8* PageDataGetExtra(u32 block, u32 page, const ImagePageInfo& image) const;
    /// Any page of the image area, or NULL when the window does not hold it.
    u8* FindInWindow(u32 block, u32 page, const ImagePageInfo& image) const;

    u32 m_LPCB_Location = kBehindUpcbs;
    HostBuffer m_extraPage;
};

void BBMgr_GBBM2_UPCB::Initialize()
{
    ReadParameters();
    ReadLpcbLocation();
    CheckAreas();
    m_extraPage = NewBuffer(m_page_sz_bytes);
    CommitSelection();
}

void BBMgr_GBBM2_UPCB::ReadLpcbLocation()
{
    m_LPCB_Location = Required("LPCB location in image file");
    switch (m_LPCB_Location) {
    case kBehindUpcbs:
        return Log("m_LPCB_Location=0, Next block after UPCB#2");
    case kLastBlock:
        return Log("m_LPCB_Location=1, Last block of device image");
    case kLastBlockButReadBehindUpcbs:
        return Log("m_LPCB_Location=2, Last block of device image (DLL handle)");
    default:
        Log("Error: m_LPCB_Location = %d is larger than 2", m_LPCB_Location);
        m_LPCB_Location = kBehindUpcbs;
    }
}

int BBMgr_GBBM2_UPCB::BadBlocksReadNotify()
{
    if (!MayTakePcbsForBad())
        return Gbbm2Scheme::BadBlocksReadNotify();
    // Not XsrScheme's, which would build the control pages before the sockets have been judged.
    int stop = BadBlockMgr::BadBlocksReadNotify(); // NOLINT(bugprone-parent-virtual-call)
    if (stop)
        return stop;
    // Placed by another list than the program's, the replacements and the PCB blocks would read back from the
    // wrong blocks.
    for (int dut : kDuts) {
        const std::vector<u32> blocks = PcbLookalikes(dut);
        if (blocks.empty())
            continue;
        std::string names;
        for (u32 block : blocks)
            names += Format(names.empty() ? "%u" : ", %u", block);
        stop |= Reject(dut, "Cannot tell PCB blocks from bad blocks %s on Skt%d", names.c_str(), SocketOf(dut));
    }
    return stop ? stop : PCBBufferGenerate();
}

bool BBMgr_GBBM2_UPCB::MayTakePcbsForBad() const
{
    return Is16Bit() && HasSmallPages() && m_prog_api_p->JobTypeGet() != FlashProgAPI::kProgramJob;
}

std::vector<u32> BBMgr_GBBM2_UPCB::PcbLookalikes(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    std::vector<u32> blocks;
    u32 low = m_usRBAStartNo;
    for (; low < m_dev_blocks && bad.IsBad(low); ++low)
        blocks.push_back(low);
    const std::size_t lowRun = blocks.size();
    for (u32 top = m_dev_blocks; top > low && bad.IsBad(top - 1); --top)
        blocks.push_back(top - 1);
    std::reverse(blocks.begin() + static_cast<std::ptrdiff_t>(lowRun), blocks.end());
    return blocks;
}

XsrScheme::PcbContents BBMgr_GBBM2_UPCB::ContentsOf(u32 pcb) const
{
    if (HasSmallPages() || pcb == Lpcb())
        return Gbbm2Scheme::ContentsOf(pcb);
    PcbContents contents = Gbbm2Scheme::ContentsOf(FirstUpcb());
    contents[kInfoSlot] = {kFromImage};
    if (pcb == SecondUpcb())
        contents[kHeaderSlot] = {kSecondHeader};
    return contents;
}

const u8* BBMgr_GBBM2_UPCB::PcbImagePage(u32 pcb, const ImagePageInfo& image)
{
    if (pcb == Lpcb() && m_LPCB_Location != kBehindUpcbs)
        return PageDataGetExtra(m_dev_blocks - 1, 0, image);
    return Gbbm2Scheme::PcbImagePage(pcb, image);
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    if (m_LPCB_Location != kLastBlock || block != m_dataBlocks + Lpcb())
        return Gbbm2Scheme::PageDataGetRead(block, page, data, image);
    data = FindInWindow(m_dev_blocks - 1, page, image);
    if (!data)
        Fail(Error::OutOfRange);
}

const u8* BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 block, u32 page, const ImagePageInfo& image) const
{
    if (const u8* inWindow = FindInWindow(block, page, image))
        return inWindow;
    if (FetchImage(ImageOffset(block, page), m_extraPage) < m_page_sz_bytes)
        Fail(Error::OutOfRange);
    return m_extraPage.data();
}

u8* BBMgr_GBBM2_UPCB::FindInWindow(u32 block, u32 page, const ImagePageInfo& image) const
{
    if (ImageOffset(block, page) >= ImageOffset(m_img_blocks) || page > m_pages_per_blk)
        Fail(Error::OutOfRange);
    return image.Find(ImageOffset(block, page), m_page_sz_bytes);
}

} // namespace

BB_SCHEME(BBMgr_GBBM2_UPCB, 0x1C, "Samsung GBBM2_UPCB");
