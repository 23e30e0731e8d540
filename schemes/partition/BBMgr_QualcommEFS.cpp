#include "schemes/partition/BBMgr_QualcommEFS.h"

void BBMgr_QualcommEFS::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_DeviceFSStart = Optional("EFS: Device Start block", m_DeviceFSStart);
    m_ImageFSStart = Optional("EFS: Image Start block", m_ImageFSStart);
    m_BootSize = Optional("EFS: Boot/Code Partition Size", m_BootSize);
    if (m_DeviceFSStart < m_ImageFSStart)
        Fail(Error::BadSetting, "Device FS start is less than the Image FS start.");
    m_Padding = m_DeviceFSStart - m_BootSize;

    m_BlockMap = NewSocketMaps();
    SelectBlocks(m_BootSize, m_ImageFSStart, false);
    CommitSelection();
}

void BBMgr_QualcommEFS::BlockNumTranslate(u32 logical, u32* physical)
{
    m_BlockMap.Translate(logical, physical);
    for (int dut : kDuts) {
        if (physical[dut] == kUnmapped)
            physical[dut] = m_BlockMap.Get(dut, m_ImageFSStart - 1);
    }
}

int BBMgr_QualcommEFS::BadBlocksReadNotify()
{
    int stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (stop)
        return stop;
    for (int dut : kDuts)
        stop |= CheckSocket(dut);
    if (!stop)
        stop = MapBlocks();
    return stop;
}

int BBMgr_QualcommEFS::CheckSocket(int dut) const
{
    if (BadBlocks(dut).IsBad(m_DeviceFSStart))
        return Reject(dut, "Device FS Start block is bad on DUT %d.", SocketOf(dut));
    return CheckPadding(dut);
}

int BBMgr_QualcommEFS::CheckPadding(int dut) const
{
    if (BadBlocks(dut).CountBetween(0, m_DeviceFSStart) <= m_Padding)
        return 0;
    return Reject(
        dut, "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
        m_Padding, SocketOf(dut));
}

int BBMgr_QualcommEFS::MapBlocks()
{
    int stop = 0;
    m_BlockMap.Clear();
    for (int dut : kDuts) {
        GoodBlockWalk good(BadBlocks(dut), 0);
        for (u32 block = 0; block < std::min(m_BootSize, m_dev_blocks); ++block)
            m_BlockMap.Set(dut, block, good.Take());
        for (u32 block = m_BootSize; block < std::min(m_ImageFSStart, m_dev_blocks); ++block)
            m_BlockMap.Set(dut, block, PlaceGapBlock(block, good));
        stop |= MapFileSystem(dut);
    }
    return stop;
}

int BBMgr_QualcommEFS::MapFileSystem(int dut)
{
    bool overruns = false;
    GoodBlockWalk good(BadBlocks(dut), m_DeviceFSStart);
    const u32 end = std::min(NumBlocksProgGet(), m_dev_blocks);
    for (u32 block = std::max(m_BootSize, m_ImageFSStart); block < end; ++block) {
        const u32 physical = good.Take();
        m_BlockMap.Set(dut, block, physical);
        overruns |= physical >= m_dev_blocks && IsSelected(block);
    }
    if (!overruns)
        return 0;
    return Reject(dut, "The EFS data runs past the end of the device on DUT%d \n", SocketOf(dut));
}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS()
{
    dbgprintf("BBMgr_QualcommEFS: dtor\n");
}

BB_SCHEME(BBMgr_QualcommEFS, 0x09, "Qualcomm MSM6100 EFS style");
