#include "schemes/skip/BBMgr_PAN_No_Map.h"

namespace {

/// Counts only the boot area's bad blocks, against a limit that the user may set.
class BBMgrPAN_No_Map_Config : public BBMgrPAN_No_Map {
public:
    using BBMgrPAN_No_Map::BBMgrPAN_No_Map;
    ~BBMgrPAN_No_Map_Config() override { dbgprintf("BBMgrPAN_No_Map_Config: dtor\n"); }

    void Initialize() override
    {
        BBMgrPAN_No_Map::Initialize();
        m_allowed = Optional("# of Allowable Bad Blocks in Boot Area", m_reservedBlocks);
    }

private:
    int CheckLimit(int dut) const override
    {
        const u32 count = BadBlocks(dut).CountBelow(m_bootBlocks);
        if (count <= m_allowed)
            return 0;
        return Reject(dut, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)", SocketOf(dut), count);
    }

    u32 m_allowed = 0;
};

} // namespace

BB_SCHEME(BBMgrPAN_No_Map_Config, 0xA9, "PAN No Map Config style");
