#pragma once

#include "bbm/BBMgr_Skip.h"

/// Skips bad blocks, and neither programs nor verifies some pages of block 0: an early run of them, and pages 126 and
/// 127. A read fetches them like any other.
class MlcSkipScheme : public BBMgr_Skip {
public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    struct PageRun {
        u32 first;
        u32 last;
        bool Holds(u32 page) const { return page >= first && page <= last; }
    };
    static constexpr PageRun kPages2To5 = {2, 5};
    static constexpr PageRun kPages4To9 = {4, 9};

    MlcSkipScheme(const BB_SCHEME_PARAMS& params, PageRun earlyPages) : BBMgr_Skip(params), m_earlyPages(earlyPages) {}

private:
    PageRun m_earlyPages;
};
