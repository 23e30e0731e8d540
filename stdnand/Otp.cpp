// The one-time-programmable area. Each of its sectors has its data in an ordinary block of the image.

#include "stdnand/Walks.h"

namespace {

// What the host is told before the first read, and after each address.
constexpr u32 kOtpReadBegin = 50000;
constexpr u32 kOtpAccessBegin = 5;

} // namespace

// A sector counts only if the block holding its data lies in the image's range and is also
// selected in the host's program map.
bool StdNand::IsOtpSectorWanted(u32 sector, const ImagePageInfo& image)
{
    const u32 block = m_OtpInfo_p->sectors[sector].imageBlock;
    // The first comparison keeps the subtraction from wrapping. With first_block 1000 and
    // block_count 24, block 1023 gives 23 and is in, while block 1024 gives 24 and is out.
    return block >= image.first_block && block - image.first_block < image.block_count &&
           m_host->BlockSelectGet(BlockMap::Program, block);
}

/// Opens each sector that is `wanted` on its die, and lets `transfer` move its data.
template <typename Wanted, typename Transfer>
Result StdNand::ForEachOtpAccess(DEV_OP_E op, Wanted wanted, Transfer transfer)
{
    // Sectors go in the order of the table. The first result other than Pass ends the walk, and a
    // walk in which no sector is wanted passes.
    for (s32 index = 0; index < m_OtpInfo_p->sectorCount; ++index) {
        if (!wanted(index))
            continue;
        const NAND_OTP_Info::Sector& sector = m_OtpInfo_p->sectors[index];
        const Result result = ForEachDie(sector.otpBlock, Locate(sector.otpBlock), [&](const u32* dieBlocks) {
            ChipEnable(PIN_LOW);
            // Verify and blank check report a failed reset as ReadFailed, just as a read does.
            if (ResetDie() != 0)
                return op == OP_PROGRAM ? Result::ProgramFailed : Result::ReadFailed;
            // The entry commands go out anew for each sector on each die, since the reset above
            // comes before every opening.
            OpenOtpSector(op, index, dieBlocks);
            // The length is that of the image block, not of a device page. The address serves the
            // reports of miscompares and is computed from the block of the first socket.
            return transfer(OtpAccess{static_cast<u32>(index), BlockExtent(sector.imageBlock).words,
                                      DeviceAddrCompute(dieBlocks[0], sector.page) + sector.column});
        });
        if (result != Result::Pass)
            return result;
    }
    return Result::Pass;
}

// Leaves the device ready for the data cycles that the `transfer` of ForEachOtpAccess performs
// next.
void StdNand::OpenOtpSector(DEV_OP_E op, u32 sector, const u32* dieBlocks)
{
    const NAND_OTP_Info& otp = *m_OtpInfo_p;
    ChipEnable(PIN_LOW);
    if (op == OP_READ && sector == 0)
        m_host->OtpReadBegin(kOtpReadBegin);
    // The size of the array bounds the loop too, so a larger count in the descriptor cannot read
    // past its end.
    for (u32 i = 0; i < otp.entryCommandCount && i < std::size(otp.entryCommands); ++i)
        Command(otp.entryCommands[i]);
    // Verify and blank check open the sector with the read command as well. Just the low 16 bits
    // of the page go to the bus: page 0x10002 is sent as 0x0002.
    CommandWithAddress(op == OP_PROGRAM ? kCmdProgram : kCmdRead, dieBlocks, otp.sectors[sector].page & 0xFFFF,
                       otp.sectors[sector].column);

    if (op != OP_PROGRAM && (otp.flags & NAND_OTP_Info::kSendReadConfirm))
        Command(otp.readConfirm);
    ChipEnable(PIN_LOW);
    if (op != OP_PROGRAM)
        m_host->OtpAccessBegin(kOtpAccessBegin);
}

// Finds the sector's bytes by the distance between the starts of two blocks. If the image's first
// block starts at word 0x1000 and the sector's block at word 0x1800, words of two bytes put the
// data 0x1000 bytes behind offset_low.
u8* StdNand::OtpDataInWindow(u32 sector, const ImagePageInfo& image)
{
    const Extent extent = BlockExtent(m_OtpInfo_p->sectors[sector].imageBlock);
    const u64 behindFirst = (extent.first - BlockExtent(image.first_block).first) * WordBytes();
    return InWindow(image, image.offset_low + behindFirst, u64{extent.words} * WordBytes());
}

/// A copy of the sector's data. A streamed window does not hold it.
HostBuffer StdNand::OtpData(u32 sector, const ImagePageInfo& image)
{
    const Extent extent = BlockExtent(m_OtpInfo_p->sectors[sector].imageBlock);
    // The buffer begins as erased bytes, so whatever a fetch leaves untouched counts as erased
    // data.
    HostBuffer data(*m_host, u64{extent.words} * WordBytes(), kErased);
    if (IsStreamed(image)) {
        ImagePageInfo window = ImagePageInfo::Over(data.data(), data.size());
        // FetchImage is given a byte position in the whole image, hence the conversion from words.
        // The window is laid over the new buffer, so the caller's image keeps its own.
        FetchImage(extent.first * WordBytes(), window);
    } else {
        std::copy_n(OtpDataInWindow(sector, image), data.size(), data.begin());
    }
    return data;
}

Result StdNand::ProgramOTP(ImagePageInfo& image)
{
    const auto wanted = [&](u32 sector) { return IsOtpSectorWanted(sector, image); };
    return ForEachOtpAccess(OP_PROGRAM, wanted, [&](OtpAccess access) {
        dbgprintf("StdNand::ProgramOTP() sector #%d\n", access.sector);
        // The temporary buffer lives until the end of this statement, which covers the whole
        // transfer. Its pointer must not be kept for later.
        PageProgramGang(OtpData(access.sector, image).data(), access.words);
        // The confirm command comes from the descriptor and is sent only if the flag asks for it.
        // m_OpenPage is not set, so GetProgResult finds nothing to collect for these sectors.
        if (m_OtpInfo_p->flags & NAND_OTP_Info::kSendProgramConfirm)
            Command(m_OtpInfo_p->programConfirm);
        ChipEnable(PIN_LOW);
        m_host->OtpAccessBegin(kOtpAccessBegin);
        return Result::Pass;
    });
}

Result StdNand::VerifyOTP(ImagePageInfo& image)
{
    const auto wanted = [&](u32 sector) { return IsOtpSectorWanted(sector, image); };
    return ForEachOtpAccess(OP_VERIFY, wanted, [&](OtpAccess access) {
        dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", access.sector);
        // The data is fetched once, before the compare loop, and has to outlive it because WordAt
        // reads from it for each word.
        const HostBuffer data = OtpData(access.sector, image);
        m_nand_api_p->CompareMaskSet(m_DefaultMarkMask);
        for (u32 word = 0; word < access.words; ++word) {
            const u16 expected = WordAt(data.data(), word);
            const u16 differing = CompareWord(expected);
            // A true answer from MisCompare lets the loop go on with the next word; a false one
            // ends the walk over dies and sectors.
            if (differing != 0 && !MisCompare(OP_VERIFY, differing, access.address + word, expected))
                return Result::VerifyFailed;
        }
        return Result::Pass;
    });
}

Result StdNand::ReadOTP(ImagePageInfo& image)
{
    const auto wanted = [&](u32 sector) { return IsOtpSectorWanted(sector, image); };
    return ForEachOtpAccess(OP_READ, wanted, [&](OtpAccess access) {
        dbgprintf("StdNand::ReadOTP() sector #%d\n", access.sector);
        // The words land directly in the caller's image, at the place of the sector's block,
        // without a buffer in between.
        ReadWords(OtpDataInWindow(access.sector, image), access.words);
        return Result::Pass;
    });
}

Result StdNand::BlankCheckOTP()
{
    dbgprintf("StdNand::BlankCheckOTP()\n");
    const auto wanted = [&](u32 sector) {
        // There is no image here and so no range to test: the host's selection decides, unless the
        // force flag takes in every sector.
        return m_host->BlockSelectGet(BlockMap::Program, m_OtpInfo_p->sectors[sector].imageBlock) ||
               m_bForceOtpBlankCheck;
    };
    const Result result = ForEachOtpAccess(
        OP_BLANK_CHECK, wanted, [&](OtpAccess access) { return CompareErased(access.address, access.words); });
    if (result == Result::Pass)
        dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}
