#pragma once

#include "schemes/bootrom/RelocationScheme.h"

/// The relocation table under the "MON:" parameters. Its page gets codes only when "Spare area" is set.
class BBMgr_Monahans : public RelocationScheme {
public:
    explicit BBMgr_Monahans(const BB_SCHEME_PARAMS& params, const char* name = "BBMgr_Monahans")
        : RelocationScheme(params, name)
    {}

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    void ReadSettings() override;
    /// Error 553 when the page has no room for what StoreEcc writes.
    virtual void RequireRoomForEcc() const;
    /// By default ECC_Monahans_6BYTE of each sector.
    virtual void StoreEcc(Bytes page) const;

    /// For a StoreEcc that leaves the codes to the device: erases the bytes in which the device keeps them.
    void EraseOnChipEccBytes(Bytes page) const;

private:
    void ProtectTablePage(Bytes page) const final;

    bool m_updateEcc = false;
    bool m_forceFF = false;
};
