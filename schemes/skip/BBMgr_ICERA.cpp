#include "ecc/Hamming.h"
#include "schemes/skip/IceraScheme.h"

#include <bit>
#include <numeric>

namespace {

/// The XOR of the indices of the bytes with odd parity, above four checks on the XOR of all bytes.
u16 mphalnand_ECCCalculate(ConstBytes bytes)
{
    constexpr u32 kColumnChecks[] = {0x2D, 0x57, 0x9A, 0xE3}; // for bits 3 to 0
    const u32 columns = std::accumulate(bytes.begin(), bytes.end(), 0u, std::bit_xor<u32>());
    u32 code = ecc::HammingOf(bytes).odd >> 3;
    for (u32 check : kColumnChecks)
        code = code << 1 | (std::popcount(columns & check) & 1);
    return static_cast<u16>(code);
}

/// The ICERA layout with a 16-bit Hamming code.
class BBMgr_ICERA : public IceraScheme {
public:
    explicit BBMgr_ICERA(const BB_SCHEME_PARAMS& params)
        : IceraScheme(params, {.className = "BBMgr_ICERA", .eccBytes = 2, .namesLastBootBlock = false})
    {}
    ~BBMgr_ICERA() override { dbgprintf("BBMgr_ICERA: dtor\n"); }

private:
    u64 FragmentEcc(Bytes page, u32 fragment) const override
    {
        // The last fragment holds the spare area, and with it its own ECC, which counts as 0.
        PageWriter(page).At(EccOffset(fragment)).Le16(0);
        return mphalnand_ECCCalculate(Slice(page, fragment * kFragmentBytes, kFragmentBytes));
    }

    void PrintMismatch(int index, int dut, u32 fragment, u64 computed, u64 stored) const override
    {
        dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
        dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", dut, fragment,
                  EccOffset(fragment), fragment * kFragmentBytes);
        dbgprintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<u32>(computed), static_cast<u32>(stored));
    }
};

} // namespace

BB_SCHEME(BBMgr_ICERA, 0x98, "BBM ICERA");
