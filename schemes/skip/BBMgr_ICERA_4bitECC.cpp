#include "ecc/Bch.h"
#include "schemes/skip/IceraScheme.h"

namespace {

constexpr u32 kParityBytes = 8;

/// 52 bits that correct four, over GF(2^13) on 0x25AF. Bit 0 is the coefficient of x^51.
u64 CalculateParity(ConstBytes message)
{
    static const ecc::Bch kCode("1000061B19E2E9", ecc::BitOrder::LsbFirst);
    const ecc::Bch::Parity parity = kCode.Encode(message);
    return PageReader(parity).Le(kParityBytes);
}

/// The ICERA layout with a BCH code, and with the last block of the fourth boot copy in its header.
class BBMgr_ICERA_4bitECC : public IceraScheme {
public:
    explicit BBMgr_ICERA_4bitECC(const BB_SCHEME_PARAMS& params)
        : IceraScheme(params,
                      {.className = "BBMgr_ICERA_4bitECC", .eccBytes = kParityBytes, .namesLastBootBlock = true})
    {}
    ~BBMgr_ICERA_4bitECC() override { dbgprintf("BBMgr_ICERA_4bitECC: dtor\n"); }

private:
    u64 FragmentEcc(Bytes page, u32 fragment) const override
    {
        // The last fragment ends in its own parity.
        const u32 length = fragment + 1 < Fragments() ? kFragmentBytes : kFragmentBytes - kParityBytes;
        return CalculateParity(Slice(page, fragment * kFragmentBytes, length));
    }
};

} // namespace

BB_SCHEME(BBMgr_ICERA_4bitECC, 0xF0, "BBM ICERA 4bit ECC");
