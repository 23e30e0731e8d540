#include "schemes/partition/BBMgr_GenericMPF.h"

/// The generic partition scheme for a controller that interleaves sectors and spare bytes. Bad blocks are zeroed, so
/// that their marks show in either layout.
class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& params)
        : BBMgr_GenericMPF(params),
          m_NFCSpecialBBMark(Marks().Fixed({0, kInterleavedMark}, {0, MarkBuilder::kSmallPageMark}))
    {}

    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return 1; }
    const u16* GetSpecialBBmark() override { return m_NFCSpecialBBMark.Codes(); }

private:
    /// Byte 5 of the fourth sector's 16 spare bytes.
    static constexpr u32 kInterleavedMark = 53;

    SpecialBBMarkDescriptor m_NFCSpecialBBMark;
};

BB_SCHEME(BBMgr_NFC_ECC_Multiple_Parition, 0x81, "NFC MPF");
