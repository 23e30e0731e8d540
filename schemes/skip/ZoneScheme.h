#pragma once

#include "bbm/BBMgr_Skip.h"

/// Puts 1000 logical blocks into each zone of 1024 physical ones. A bad block shifts the blocks of its own zone only.
/// What lies behind the last whole zone is used to its end, with no room for bad blocks.
class ZoneScheme : public BBMgr_Skip {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    int BadBlocksReadNotify() override;

protected:
    static constexpr u32 kZoneBlocks = 1024;
    static constexpr u32 kLogicalZoneBlocks = 1000;

    /// Zone 0 takes `leadingBlocks` logical blocks ahead of its 1000.
    ZoneScheme(const BB_SCHEME_PARAMS& params, u32 leadingBlocks) : BBMgr_Skip(params), m_leadingBlocks(leadingBlocks)
    {}

    /// A socket with more is rejected.
    virtual u32 MaxBadBlocksOfZone(u32 zone) = 0;

private:
    static constexpr u32 kZoneReserve = kZoneBlocks - kLogicalZoneBlocks;

    u32 Zones() const { return m_dev_blocks / kZoneBlocks; }
    int JudgeZones(int dut);

    u32 m_leadingBlocks;
};
