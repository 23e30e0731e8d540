#pragma once

#include "bbm/SchemeRecord.h"
#include "schemes/bootrom/Replacements.h"

/// The "dBBM5.00" map of FlashFX 3.3. A socket's two highest good blocks are its header blocks, and the good blocks
/// below them replace its bad ones. The last block but one of the image is the header slot: it goes to the lower header
/// block, with the map in the main areas of its first pages.
class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrDatalight_v33() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

protected:
    /// Gets a map page, in the buffer's byte order, with the image's spare area.
    virtual void ProtectMapPage(Bytes /*page*/) {}
    /// Whether what ProtectMapPage writes lies where the power-up scan looks for a bad-block mark, so that the map's
    /// block reads as bad once it is written.
    virtual bool MapReadsAsBad() const { return false; }

private:
    u32 HeaderSlot() const { return m_img_blocks - 2; }
    /// From this block up the image is not programmed. The reserved area starts two blocks lower.
    u32 FirstWithheld() const { return m_dev_blocks - m_blk_bad_max; }
    u32 ReserveStart() const { return m_dev_blocks - m_ReservedAreaBlocks; }
    u32 MapBytes() const;
    /// A map that exactly fills its pages gets one more.
    u32 MapPages() const { return MapBytes() / m_mainarea_sz_bytes + 1; }

    void CheckSettings() const;
    void WithholdReserve() const;
    int PrepareSocket(int dut);
    BadBlockList AsProgrammed(int dut) const;
    void BMPBufferGenerate(int dut);

    u32 m_ReservedAreaBlocks = 0;
    u32 m_serialNumber = 0;
    PerDut<u32> m_HeaderPhyBlock = {};
    PerDut<u32> m_HeaderPhyBlockNext = {}; ///< stays erased, for the file system's next map
    Replacements m_replacements;
    SocketPages m_maps; ///< main areas only
    SocketPages m_pages;
};
