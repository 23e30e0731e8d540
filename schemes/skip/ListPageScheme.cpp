#include "schemes/skip/ListPageScheme.h"

void ListPageScheme::Initialize()
{
    BBMgr_Skip::Initialize();
    m_listPages = NewSocketPages();
}

int ListPageScheme::BadBlocksReadNotify()
{
    int stop = BBMgr_Skip::BadBlocksReadNotify();
    for (int dut : kDuts) {
        Blocks bad(BadBlocks(dut).begin(), BadBlocks(dut).end());
        if (bad.size() > ListCapacity()) {
            stop |= Reject(dut, "Bad block table is full on Skt%d: %u bad blocks, room for %u", SocketOf(dut),
                           BadBlocks(dut).size(), ListCapacity());
            bad = bad.first(ListCapacity());
        }
        WriteListPage(m_listPages.Erased(dut), bad);
    }
    return stop;
}

void ListPageScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (IsListPage(block, page))
        m_listPages.Serve(mode, data);
    else
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
}
