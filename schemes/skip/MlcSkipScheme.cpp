#include "schemes/skip/MlcSkipScheme.h"

void MlcSkipScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    constexpr PageRun kLatePages = {126, 127};
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (block == 0 && (m_earlyPages.Holds(page) || kLatePages.Holds(page)))
        ServeAll(mode, data, nullptr);
}
