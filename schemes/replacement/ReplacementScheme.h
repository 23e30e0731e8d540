#pragma once

#include "bbm/SchemeRecord.h"

/// A scheme that skips nothing: every block keeps its place, and a bad one is replaced by a block of a reserved block
/// area (RBA) at the top of the device.
class ReplacementScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

protected:
    struct Replacement {
        u32 bad;
        u32 by;
    };

    /// Answers BlockNumTranslate with a block of the device or, in the sockets that replace it, its replacement.
    void TranslateReplaced(u32 block, u32* physical) const;

    /// Error 40 for a request beyond the scheme's blocks or beyond a block's pages.
    void CheckRange(u32 block, u32 page = 0);
    /// Error 553 when the image area is larger than the device.
    void CheckImageFits() const;

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    /// How many logical blocks, from 0 on, are the image's data.
    u32 m_dataBlocks = 0;
    /// In the order of the bad-block list. A bad block of the RBA has no entry.
    PerDut<std::vector<Replacement>> m_replacements;
};
