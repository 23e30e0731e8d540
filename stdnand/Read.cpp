// Read copies the one socket that the host has selected into the image. It does not ask the host's block selection.

#include "stdnand/Walks.h"

// Clips the requested range to the blocks that the scheme has for reading, then walks them in
// logical order, each in the dies that hold it. ReadBlock opens a page and ReadWords drains it
// from the bus, high byte first on a 16-bit device. The first result other than Pass ends the
// walk, but the closing reset is still sent. The scheme hears of new image data only when the
// blocks, the OTP area and that reset have all passed.
Result StdNand::Read(ImagePageInfo& image)
{
    RequireInitialized();
    const BlockRange range = Clip(image, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", range.first, range.end - 1);
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    ChipEnable(PIN_LOW);

    Result result = Result::Pass;
    for (u32 block = range.first; block < range.end && result == Result::Pass; ++block) {
        const auto read = [&](const u32* dieBlocks) { return ReadBlock(image, block, dieBlocks); };
        result = m_host->SysEvtChk() ? Result::Aborted : ForEachDie(block, Translate(block), read);
    }
    if (result == Result::Pass && m_OtpInfo_p)
        result = ReadOTP(image);

    m_host->ReadPhaseSet(ReadPhase::Address);
    result = EndWithReset(result, Result::ReadFailed);
    m_host->ReadPhaseSet(ReadPhase::Data);
    if (result == Result::Pass)
        m_bb_mgr_p->NewImageDataNotify();
    return result;
}

Result StdNand::ReadBlock(ImagePageInfo& image, u32 block, const u32* dieBlocks)
{
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(block, page);
        u8* target = nullptr;
        m_bb_mgr_p->PageDataGetRead(block, page, target, image);
        // Without a target the page has no place in the image, so it is not opened at all.
        if (!target)
            continue;
        m_host->ReadPhaseSet(ReadPhase::Address);
        if (OpenPage(block, dieBlocks, page, ReadStyle::Data) != 0)
            return Result::ReadFailed;
        m_host->ReadPhaseSet(ReadPhase::Data);
        ReadWords(target, words);
    }
    return Result::Pass;
}

void StdNand::ReadWords(u8* target, u32 words)
{
    const bool wide = Is16Bit();
    for (u32 word = 0; word < words; ++word) {
        const u16 value = m_nand_api_p->DataRead();
        if (wide)
            *target++ = static_cast<u8>(value >> 8);
        *target++ = static_cast<u8>(value);
    }
}
