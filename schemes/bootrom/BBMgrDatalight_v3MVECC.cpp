#include "schemes/bootrom/SectorCodes.h"
#include "schemes/bootrom/TopDownMapScheme.h"

namespace {

/// The top-down block map, with a six-byte code for each sector of its pages.
class BBMgrDatalight_v3MVECC : public TopDownMapScheme {
public:
    using TopDownMapScheme::TopDownMapScheme;
    ~BBMgrDatalight_v3MVECC() override { dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

    void Initialize() override
    {
        TopDownMapScheme::Initialize();
        if (m_spare_sz_bytes < SpareBytesForSixByteCodes(m_mainarea_sz_bytes))
            Fail(Error::BadSetting, "The ECC of the block map does not fit the spare area");
    }

private:
    void ProtectMapPage(Bytes page) override { StoreMonahansEcc(page, m_mainarea_sz_bytes, m_dev_word_size); }
};

} // namespace

BB_SCHEME(BBMgrDatalight_v3MVECC, 0x8E, "FlashFX Pro 3.0 with MarvelECC");
