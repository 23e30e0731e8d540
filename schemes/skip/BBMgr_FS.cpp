#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/ReserveArea.h"

namespace {

constexpr u32 kMapOffset = 8; ///< the bytes in front of the map are the image's
constexpr u32 kEntryBytes = 4;

/// Replaces bad blocks from a reserve at the top of the device, counting up, and lists the pairs in page 0 of block 0.
class BBMgrFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgrFS() override { dbgprintf("BBMgrFS: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify() || BMPBufferGenerate(); }
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    int BMPBufferGenerate();
    void WriteMap(int dut);
    /// A bad block of the reserve has one too, which may lie beyond the device.
    u32 Replacement(int dut, u32 bad) const
    {
        return BadBlocks(dut).GoodUp(m_usRBAStartNo, BadBlocks(dut).CountBelow(bad));
    }

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    SocketPages m_mapPages;
    SocketPages m_outputPages;
};

void BBMgrFS::Initialize()
{
    Log("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    m_mapPages = NewSocketPages(1, "Allocation of FS map Failed.");
    m_outputPages = NewSocketPages(1, "Allocation of FS map page 0 Failed.");
    m_needed_good_start = 0;
    m_needed_good_blocks = 1;

    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    Log("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", m_usRBAStartNo, m_usRBABlkAmount);
    Log("m_usUBAStartNo=%d", 0);
    RequireAreasFit(m_dev_blocks, m_img_blocks, m_usRBAStartNo, m_usRBABlkAmount);
    if (kMapOffset + u64{m_blk_bad_max} * kEntryBytes > m_page_bytes)
        Fail(Error::BadSetting, Format("The map page cannot hold %u bad blocks", m_blk_bad_max));

    const u32 userBytes = static_cast<u32>(std::min<u64>(ImageOffset(m_usRBAStartNo), 0xFFFFFFFF));
    Log("Max user data size = %d bytes", userBytes);
    UserDataSizeCheck(userBytes);
}

int BBMgrFS::BMPBufferGenerate()
{
    int stop = 0;
    for (int dut : kDuts) {
        if (BadBlocks(dut).size() > m_blk_bad_max) {
            stop |= Reject(dut, "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n",
                           BadBlocks(dut).size(), dut + 1);
            continue;
        }
        if (BadBlocks(dut).IsBad(0)) {
            Log("Block 0 for map table is bad on DUT%d.", dut + 1);
            stop |= ReportRejected(dut, 0);
        }
        WriteMap(dut);
    }
    return stop;
}

void BBMgrFS::WriteMap(int dut)
{
    const bool highByteFirst = Is16Bit() && !ByteOrderFlag();
    PageWriter map(m_mapPages.Erased(dut));
    map.At(kMapOffset);
    for (u32 bad : BadBlocks(dut)) {
        if (highByteFirst)
            map.Be16(bad).Be16(Replacement(dut, bad));
        else
            map.Le16(bad).Le16(Replacement(dut, bad));
    }
}

void BBMgrFS::BlockNumTranslate(u32 logical, u32* physical)
{
    const u32 home = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
    for (int dut : kDuts)
        physical[dut] = BadBlocks(dut).IsBad(logical) ? Replacement(dut, logical) : home;
}

void BBMgrFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != 0 || page != 0)
        return;
    for (int dut : kDuts)
        PageWriter(m_outputPages.CopyOf(dut, m_mapPages.Page(dut).data())).Bytes({data[dut], kMapOffset});
    m_outputPages.Serve(mode, data);
}

} // namespace

BB_SCHEME(BBMgrFS, 0x0B, "File System style");
