#pragma once

#include "bbm/BBMgr_Skip.h"

/// Uses only a boot area at the bottom of the device, and replaces its bad blocks from its own top down. Nothing on
/// the device records the replacements.
class BBMgrPAN_No_Map : public BBMgr_Skip {
public:
    /// Error 40 for a page geometry that has no boot area.
    explicit BBMgrPAN_No_Map(const BB_SCHEME_PARAMS& params);
    ~BBMgrPAN_No_Map() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, ReserveStart()); }
    void BlockNumTranslate(u32 logical, u32* physical) override;

protected:
    /// Rejects a socket with too many bad blocks; 1 when the host answers "stop".
    virtual int CheckLimit(int dut) const;

    u32 m_bootBlocks = 0;
    u32 m_reservedBlocks = 0;

private:
    u32 ReserveStart() const { return m_bootBlocks - m_reservedBlocks; }
    u32 Replacement(int dut, u32 bad) const;
};
