#pragma once

#include "schemes/partition/BBMgr_Qualcomm.h"
#include "schemes/partition/Partition.h"

/// Boot code from block 0 on and a file system from a fixed device block on, each skipping its own bad blocks. The
/// image's blocks between the two are not programmed.
class BBMgr_QualcommEFS : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_QualcommEFS() override;

protected:
    /// Rejects the socket if the layout does not suit its bad blocks. Nonzero when the host has answered "stop".
    virtual int CheckSocket(int dut) const;
    /// The part of that which asks whether the padding takes the bad blocks up to the file system's start.
    int CheckPadding(int dut) const;
    /// The physical block of a block between the two areas; `good` stands behind the block before. By default none.
    virtual u32 PlaceGapBlock(u32 /*logical*/, GoodBlockWalk& /*good*/) const { return kUnmapped; }

    u32 m_ImageFSStart = 1023;
    u32 m_DeviceFSStart = 1023;
    u32 m_BootSize = 900;
    u32 m_Padding = 0; ///< device blocks for the boot code's bad blocks; wraps when the code reaches the file system

private:
    /// Nonzero when the host has answered "stop" to a socket whose file system leaves the device.
    int MapBlocks();
    int MapFileSystem(int dut);

    SocketMaps m_BlockMap;
};
