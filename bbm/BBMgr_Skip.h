#pragma once

#include "bbm/SchemeRecord.h"

/// Writes the image into each socket's good blocks in order, and leaves room for the most bad blocks allowed.
class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 logical, u32* physical) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Skip() override;

    /// Blocks below `start` keep their numbers, and their bad blocks shift nothing. Error 40 when that leaves the
    /// device in a socket that is switched on; a rejected socket is left to its failure.
    virtual void BlockNumTranslate(u32 logical, u32* physical, u32 start);
};
