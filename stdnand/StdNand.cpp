// Construction, and what the algorithm can say about itself.

#include "stdnand/StdNand.h"

namespace {

// Gathers a device's geometry, pins and tables into one object and derives from them the mark's
// position, the compare mask and the page sizes. The public constructors delegate, directly or
// through one another, to the private one, which copies the geometry and runs CtorInit. Those that
// take OTP or die tables then store the pointers through TakeTables. The controller driver and the
// scheme are not created here, so queries that use them must wait until they exist.
constexpr u32 kAdapterAD054 = 54;
constexpr u32 kLegacyAdapters[] = {54,  55,  81,  84,  85,  94,  132, 154, 170, 301,  327,  292,
                                   402, 426, 507, 646, 674, 698, 718, 734, 812, 2125, 2174, 899};

StdNandParamsPins WithLegacyPins(const StdNandParams& geometry)
{
    // The values are matched by position, so they must keep the member order of StdNandParamsPins.
    return {geometry,
            PIN_LEGACY_WE,
            PIN_LEGACY_OE,
            PIN_LEGACY_ALE,
            PIN_LEGACY_CLE,
            PIN_LEGACY_CE,
            PIN_LEGACY_SE,
            nullptr,
            0,
            0,
            0};
}

} // namespace

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const DEVSECTORGROUPS* groups,
                 const DEVPARMS_64* parms64, ALGO_TYPE_E type, const StdNandParamsPins& params, bool use8BitMarking)
    : FlashAlg64(parms, pins, sectors, type, groups, parms64), m_AleStyle(params.geometry.aleStyle),
      m_DevBlocks(params.geometry.deviceBlocks), m_ImgBlocks(params.geometry.imageBlocks),
      m_BlkBadMax(params.geometry.maxBadBlocks), m_PagesPerBlock(params.geometry.pagesPerBlock),
      m_MainSize(params.geometry.mainWords), m_SpareSize(params.geometry.spareWords), m_DataWidth(parms->busBits),
      m_read_timeout(params.geometry.readPolls), m_ResetTimeout(params.geometry.resetPolls),
      m_WaitStates(params.waitStates), m_pinCE(params.ce), m_pinWE(params.we), m_pinRE(params.re), m_pinALE(params.ale),
      m_pinCLE(params.cle), m_pinSE(params.se), m_BlockOffset(params.blockOffset),
      m_SchemeParamName(params.schemeParameter), m_bUse8BitBadBlockMarking(use8BitMarking)
{
    // Must run after the member initialisers, because it works from the bus width, the page
    // geometry and the marking choice that they set.
    CtorInit();
    if (parms->adapter == kAdapterAD054 && m_pinSE != PIN_LEGACY_SE)
        Fail(Error::Configuration, "m_pinSE must be A9 on adapter AD054");
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* params,
                 bool use8BitMarking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, AlgorithmTypes::ALGO_IMAGE_PAGING, WithLegacyPins(*params),
              use8BitMarking)
{
    // Can be tested only here: CtorInit sets the flag while the delegated constructor runs.
    if (!m_bLegacyAdapter)
        Fail(Error::Configuration, "Obsolete ctor used; please use Parameterset with Pins");
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
                 u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd, u32 dieImageEnd, u32 devUserMax,
                 bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, dieAreaStart, dieImageStart, dieAreaEnd, dieImageEnd,
              devUserMax, use8BitMarking)
{}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
                 const NAND_OTP_Info* otp, u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd, u32 dieImageEnd,
                 u32 devUserMax, bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, otp, nullptr, dieAreaStart, dieImageStart, dieAreaEnd, dieImageEnd,
              devUserMax, use8BitMarking)
{}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
                 const NAND_OTP_Info* otp, const NandDieInfo* dies, u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd,
                 u32 dieImageEnd, u32 devUserMax, bool use8BitMarking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, AlgorithmTypes::ALGO_IMAGE_PAGING, *params, use8BitMarking)
{
    TakeTables(otp, dies, {dieAreaStart, dieImageStart, dieAreaEnd, dieImageEnd, devUserMax});
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups, const StdNandParamsPins* params,
                 const NAND_OTP_Info* otp, const NandDieInfo* dies, const DEVPARMS_64* parms64, ALGO_TYPE_E type,
                 u64 dieAreaStart, u64 dieImageStart, u64 dieAreaEnd, u64 dieImageEnd, u64 devUserMax,
                 bool use8BitMarking)
    : StdNand(parms, pins, nullptr, groups, parms64, type, *params, use8BitMarking)
{
    TakeTables(otp, dies, {dieAreaStart, dieImageStart, dieAreaEnd, dieImageEnd, devUserMax});
}

// Stores the two table pointers without copying, so the tables must outlive the object. The five
// values are assigned by position, so both callers must pass them in the order of the std::tie.
// tuple_cat turns the array into a tuple, which std::tie can be assigned from.
void StdNand::TakeTables(const NAND_OTP_Info* otp, const NandDieInfo* dies, const std::array<u64, 5>& areas)
{
    m_OtpInfo_p = otp;
    m_DieInfo_p = dies;
    std::tie(m_DieAreaStart, m_DieImageStart, m_DieAreaEnd, m_DieImageEnd, m_DevUserMax) = std::tuple_cat(areas);
}

void StdNand::CtorInit()
{
    dbgprintf("StdNand CtorInit\n");
    // The flag shares a word with the algorithm type, and AlgoTypeGet masks it out again.
    m_typeWord |= kInPrivateHeap;

    m_DefaultMarkMask = m_DataWidth == 8 ? kIgnoreHighByte : 0;
    // When an offset is given, the bits below the flag hold it. Otherwise an 8-bit device has its
    // mark in byte 5. On a 16-bit device with 8-bit marking that byte lies in word 2, which holds
    // bytes 4 and 5.
    if (m_parms->markSetting & DEVPARMS::kMarkOffsetGiven)
        m_BadBlkmarkOffset = m_parms->markSetting & (DEVPARMS::kMarkOffsetGiven - 1);
    else if (m_DataWidth == 8)
        m_BadBlkmarkOffset = 5;
    else
        m_BadBlkmarkOffset = m_bUse8BitBadBlockMarking ? 2 : 0; // the word that holds byte 5

    m_bResetBeforeProg = Has(DeviceFlag::ResetBeforeProgram);
    m_bResetBeforeRead = Has(DeviceFlag::ResetBeforeRead);
    m_bLegacyAdapter = std::ranges::count(kLegacyAdapters, m_parms->adapter) != 0;
    // Sizes are in bus words until they are multiplied here: 1024 main and 32 spare words make
    // 1056 words, or 2112 bytes on a 16-bit bus.
    m_PageSize = m_MainSize + m_SpareSize;
    m_PageBytes = m_PageSize * WordBytes();
}

StdNand::~StdNand()
{
    dbgprintf("StdNand dtor\n");
    // Members are destroyed only after this body, so the driver goes first, then the scheme, and
    // both go before the host buffers are released.
    m_nand_api_p.reset();
    m_bb_mgr_p.reset();
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** detail)
{
    const bool common = FlashAlg64::IsSupported(query, detail);
    // For streaming the base class's answer is dropped, and the driver, the disabling flag and
    // CanStream decide together.
    if (query != AlgorithmTypes::SUPPORT_SWIFT_STREAM)
        return common;
    if (!m_nand_api_p)
        Fail(Error::Configuration);
    return m_nand_api_p->IsSSSupported() && !bDisable_SS && CanStream();
}

bool StdNand::IsStreamed(const ImagePageInfo& image)
{
    return IsSupported(AlgorithmTypes::SUPPORT_SWIFT_STREAM, nullptr) && image.kind == ImagePageInfo::kStreamed;
}

bool StdNand::UsesPageEngine() const
{
    // The engine takes a page as a whole, so main and spare bytes together must fit its buffer.
    return !Has(DeviceFlag::NoPageEngine) && m_nand_api_p->SpeedUpInstalled() &&
           m_PageBytes <= m_nand_api_p->SM_BufferBytes();
}

u8 StdNand::QueryExpOnChipECCState(int block)
{
    // Hardware ECC sets the bits of all DUTs, whatever the scheme answers for the block.
    return static_cast<u8>((m_bHardwareECC ? kAllDuts : 0) | m_bb_mgr_p->QueryExpOnChipECCState(block));
}

Result StdNand::Protect()
{
    dbgprintf("StdNand::Protect()\n");
    return VerifySecProt();
}

Result StdNand::VerifySecProt()
{
    RequireInitialized();
    // On a device with several dies this leaves die 0 selected, also after Protect and
    // ReadSecProt, which both come through here.
    SwitchToDie(0, nullptr);
    return Result::Pass;
}

Result StdNand::ReadSecProt()
{
    return VerifySecProt();
}

void _FLUSH_CACHE(u32 address, u32 length)
{
    const u32 processor = platform::ReadPvr() >> 16;
    const u32 line = processor == 0x50 || processor == 0x20 ? 16 : 32;
    // The start is rounded down to a line. For address 0x1005, length 0x20 and 16-byte lines, the
    // lines at 0x1000, 0x1010 and 0x1020 are flushed. The end is computed in 64 bits, so a range
    // at the top of memory does not wrap. Length 0 needs its own test, because the rounded start
    // would still lie below the end.
    for (u64 at = address & ~(line - 1); length != 0 && at < u64{address} + length; at += line)
        platform::FlushCacheLine(static_cast<u32>(at));
}
