#pragma once

#include "bbm/BBMgr_Skip.h"

/// Skips bad blocks from block 0 up, and puts the image's last few blocks on the device's highest good ones. The
/// logical blocks between the two areas, where the room for bad blocks is, stay unmapped.
class TopBlockScheme : public BBMgr_Skip {
public:
    TopBlockScheme(const BB_SCHEME_PARAMS& params, u32 topBlocks) : BBMgr_Skip(params), m_topBlocks(topBlocks) {}

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void BlockNumTranslate(u32 logical, u32* physical) override { m_maps.Translate(logical, physical); }

protected:
    /// Builds a socket's own pages once its map stands. 1 when it was rejected and the host answered "stop".
    virtual int BuildPages(int dut) = 0;

    /// The block `count` places below the device's end, but not below block 0.
    u32 FromEnd(u32 count) const { return m_dev_blocks - std::min(count, m_dev_blocks); }
    u32 FirstTopBlock() const { return FromEnd(m_topBlocks); }
    u32 PhysicalBlock(int dut, u32 logical) const { return m_maps.Get(dut, logical); }

private:
    u32 m_topBlocks;
    SocketMaps m_maps;
};
