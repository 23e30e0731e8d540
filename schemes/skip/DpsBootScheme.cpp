#include "schemes/skip/DpsBootScheme.h"

bool DpsBootScheme::LoadBootPages()
{
    m_workSpace = WorkSpace(u64{1 + MAX_SOCKET_NUM} * m_layout.bytes);
    FetchImage(ImageOffset(FirstTopBlock()), Slot(0));
    return ImageDps().Get(0) == DpsPage::kSignature;
}

void DpsBootScheme::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int dut : kDuts)
        PageWriter(CopyOf(dut)).Bytes(Slot(0));
}

DpsPage DpsBootScheme::PatchDps(int dut) const
{
    const DpsPage original = ImageDps(), copy(CopyOf(dut), m_layout.sectorStride);
    copy.Set(DpsPage::kEndBlockOffset, PhysicalBlock(dut, EndBlock()));
    copy.Set(DpsPage::kBadCountOffset, BadBlocks(dut).size());
    for (u32 record = 0; record < DpsPage::kRecords; ++record) {
        const u32 block = original.Get(DpsPage::BlockOffset(record));
        if (original.Get(DpsPage::KindOffset(record)) != DpsPage::kNoRecord && block < m_dev_blocks)
            copy.Set(DpsPage::BlockOffset(record), PhysicalBlock(dut, block));
    }
    return copy;
}

void DpsBootScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (!IsBootPage(block, page)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if ((u64{page} + 1) * m_page_bytes > m_layout.bytes)
        Fail(Error::OutOfRange);
    mode = DATA_MODE_SET;
    for (int dut : kDuts)
        data[dut] = CopyOf(dut).data() + page * m_page_bytes;
    ShareErasedPages(mode, data, m_page_bytes);
}
