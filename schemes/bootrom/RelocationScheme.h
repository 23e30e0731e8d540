#pragma once

#include "bbm/SchemeRecord.h"
#include "schemes/bootrom/Replacements.h"

/// Leaves every good block in place and moves each bad one into a reserve at the top of the device. The boot ROM finds
/// them through the "NR" table, which overlays the start of the last page of block 0.
class RelocationScheme : public BadBlockMgr {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_reserveBlocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;
    ~RelocationScheme() override;

protected:
    /// `name` heads the scheme's debug lines.
    RelocationScheme(const BB_SCHEME_PARAMS& params, const char* name) : BadBlockMgr(params), m_name(name) {}

    /// Reads the scheme's parameters, beginning with ReadReserveSize.
    virtual void ReadSettings() = 0;
    /// The replacement of a socket's bad block number `rank`, from 0; by default counted down from m_reserveTop.
    virtual std::optional<u32> ReplacementOf(const BadBlockList& bad, u32 rank) const;
    /// Gets a table page whose table and image bytes are in place.
    virtual void ProtectTablePage(Bytes page) const = 0;

    void ReadReserveSize(const char* parameter);
    /// Error 553 unless the page is long enough for StoreBchParity.
    void RequireRoomForBch() const;
    void StoreBchParity(Bytes page) const;

    u32 m_reserveBlocks = 0;
    u32 m_reserveTop = m_dev_blocks; ///< the block behind the reserve

private:
    u32 TableBytes() const;
    int PlaceReplacements(int dut);
    void WriteTable(int dut);

    const char* m_name;
    Replacements m_replacements;
    SocketPages m_tablePages;
};
