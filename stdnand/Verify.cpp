// Verify, its direct path, and the bit-error allowances of all paths.

#include "stdnand/StdNand.h"

#include <bit>

namespace {

/// A block allowance from here on means "no limit".
constexpr u32 kUnlimitedErrors = 0x0FFFFFFF;

} // namespace

Result StdNand::Verify(ImagePageInfo& image)
{
    RequireInitialized();
    SwitchToDie(0, nullptr);
    Result result = !UsesPageEngine()   ? Verify_Std(image)
                    : IsStreamed(image) ? PV_SS(image, OP_VERIFY)
                                        : Verify_SM(image);
    if (result == Result::Pass && m_OtpInfo_p)
        result = VerifyOTP(image);
    return result == Result::Pass ? EndWithReset(result, Result::VerifyFailed) : result;
}

Result StdNand::Verify_Std(ImagePageInfo& image)
{
    dbgprintf("StdNand::Verify() blk %d to %d\n", image.first_block, image.first_block + image.block_count - 1);
    const BlockRange range = Clip(image, BlocksToCompare());
    ChipEnable(PIN_LOW);
    return EndWithReset(WalkImage(image, range, m_BlockOffset, &StdNand::VerifyBlock_Std, Result::VerifyFailed),
                        Result::VerifyFailed);
}

Result StdNand::VerifyBlock_Std(ImagePageInfo& image, u32 block, const u32* dieBlocks)
{
    AllowErrorsInPages(block);
    if (static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(block)) < kUnlimitedErrors) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Fail(Error::Configuration, "TotallyErrorBitsAllowedInBlock not supported on KXI");
    }

    const ReadStyle style = Has(DeviceFlag::MaskedVerifyAddress) ? ReadStyle::DataMasked : ReadStyle::Data;
    Result result = Result::Pass;
    for (u32 page = 0; page < m_PagesPerBlock && result == Result::Pass; ++page)
        result = VerifyPage(block, dieBlocks, page, FetchPage(image, block, page), style);

    if (Has(DeviceFlag::ResetAfterVerifiedBlock)) {
        if (ResetDie() != 0)
            return Result::VerifyFailed;
        ChipEnable(PIN_LOW); // the reset leaves the die deselected
    }
    return result;
}

void StdNand::AllowErrorsInPages(u32 block)
{
    m_ErrBitsAllowed = std::min(static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(block)), m_ErrBitsAllowedCfg);
}

void StdNand::AllowErrorsInBlock(u32 block)
{
    AllowErrorsInPages(block);
    for (u32& left : m_BlkErrBitsLeft)
        left = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(block);
}

/// The spare area is left out where the device's own ECC writes it.
u32 StdNand::WordsToCompare(u32 block, u32 words)
{
    return QueryExpOnChipECCState(block) != 0 ? words - std::min(words, m_SpareSize) : words;
}

Result StdNand::VerifyPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data, ReadStyle style)
{
    if (data.duts == 0)
        return Result::Pass;
    const OnlySockets served(*this, data.duts);
    if (OpenPage(block, dieBlocks, page, style) != 0)
        return Result::AddressFailed;
    const u32 words = WordsToCompare(block, data.words);
    return data.mode == DATA_MODE_GANG ? PageVerifyGang(block, page, data.data[0], words)
                                       : PageVerifySet(block, page, data.data.data(), words);
}

Result StdNand::PageVerifyGang(u32 block, u32 page, const u8* data, u32 words)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    api.CompareMaskSet(m_DefaultMarkMask);
    PerDut<u32> first = {};
    PerDut<int> counts = {};
    u16 failed = 0;
    if (m_ErrBitsAllowed == 0) {
        failed = Is16Bit() ? api.DataCompareBuff16(data, words) : api.DataCompareBuff8(data, words);
    } else {
        failed = Is16Bit() ? api.DataCompareBuff16(data, words, m_ErrBitsAllowed, first.data())
                           : api.DataCompareBuff8(data, words, m_ErrBitsAllowed, first.data());
        for (int dut : kDuts)
            counts[dut] = static_cast<int>(first[dut] >> 24);
        ProcessVerifyBitFail(block, page, 0, counts.data());
    }
    if (failed == 0)
        return Result::Pass;

    const bool goOn = MisCompare(OP_VERIFY, failed, DeviceAddrCompute(block, page), api.CompareValueGet());
    for (int dut : kDuts) {
        if (m_ErrBitsAllowed != 0 && (failed & DutBit(dut)))
            Post(Format("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", dut, counts[dut],
                        first[dut] & 0xFFFFFF, block, page));
    }
    return goOn ? Result::Pass : Result::VerifyFailed;
}

/// How many bits of what the DUT has just delivered are wrong.
int StdNand::WrongBits(int dut, u16 expected)
{
    return std::popcount(static_cast<u16>((m_nand_api_p->ReadBack(dut) ^ expected) & ~m_DefaultMarkMask));
}

Result StdNand::PageVerifySet(u32 block, u32 page, const u8* const* data, u32 words)
{
    m_nand_api_p->CompareMaskSet(m_DefaultMarkMask);
    const PerDut<u32> leftBeforePage = m_BlkErrBitsLeft;
    PerDut<int> counts = {};
    for (u32 word = 0; word < words; ++word) {
        const PerDut<u16> expected = WordsAt(data, word);
        const u16 differing = m_nand_api_p->DataCompareSet(expected.data());
        if (differing == 0)
            continue;
        for (int dut : kDuts) {
            if ((differing & DutBit(dut)) && static_cast<u32>(counts[dut]) <= m_ErrBitsAllowed)
                counts[dut] += std::max(WrongBits(dut, expected[dut]), 1);
        }

        // The counts are the whole page's, so they replace what the page has been charged so far.
        m_BlkErrBitsLeft = leftBeforePage;
        const u16 failed = ProcessVerifyBitFail(block, page, 0, counts.data()) & differing;
        if (failed == 0)
            continue;
        for (int dut : kDuts) {
            if (m_ErrBitsAllowed != 0 && (failed & DutBit(dut)))
                Post(Format("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", dut,
                            counts[dut], word, block, page));
        }
        if (!MisCompare(OP_VERIFY, failed, DeviceAddrCompute(block, page) + word, 0))
            return Result::VerifyFailed;
    }
    return Result::Pass;
}

u16 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 failMask, const int* counts)
{
    const PerDut<int> engineCounts = counts ? PerDut<int>{} : EngineBitErrors(failMask);
    u16 failed = counts ? 0 : failMask;
    for (int dut : kDuts) {
        const int count = counts ? counts[dut] : engineCounts[dut];
        if (count <= 0)
            continue;
        const bool tolerated = TolerateBitErrors(block, page, dut, count, counts || count < kEngineCountLimit);
        failed = tolerated ? failed & ~DutBit(dut) : failed | DutBit(dut);
    }
    return failed;
}

/// Logs the verdict on a DUT's page and charges its block. A count that is only a lower bound is never tolerated.
bool StdNand::TolerateBitErrors(u32 block, u32 page, int dut, u32 count, bool exact)
{
    u32& left = m_BlkErrBitsLeft[dut];
    const bool tolerated = exact && count <= m_ErrBitsAllowed && count <= left;
    if (tolerated)
        dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", block, page, SocketOf(dut), count);
    else
        Post(Format("Verify blk %d page %d - fail Skt%d (%d bit-errors)", block, page, SocketOf(dut), count));

    if (count > left)
        Post(Format("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
                    block, page, SocketOf(dut), count, left));
    left -= std::min(count, left);
    return tolerated;
}
