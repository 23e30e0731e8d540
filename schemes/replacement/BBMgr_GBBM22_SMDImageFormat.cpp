#include "schemes/replacement/BBMgr_GBBM22_SMDImageFormat.h"

#include "bbm/SectorEcc.h"

#include <cstring>

namespace {

constexpr u32 kEpiaTextBytes = 252;

/// The work space holds a row of four pages, one for each socket, for each kind.
constexpr u8 kRowOfKind[] = {0, 1, 4, 2, 3, 6, 5};

} // namespace

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params)
    : Gbbm22Scheme(params, {.lockedHeaderNames = 5, .lastKind = kEPIA, .mapSectors = 4})
{}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat()
{
    dbgprintf("BBMgr_GBBM22_SMDImageFormat: dtor\n");
}

void BBMgr_GBBM22_SMDImageFormat::Initialize()
{
    ReadPartitions(Required("NumOfPartEntry"));
    InitializeReserve();
    ReadUbaStart();
    LogUnlockedArea();
    ReadEpia();
    CheckAreas();
    SelectPcbsAndCommit();
}

void BBMgr_GBBM22_SMDImageFormat::ReadEpia()
{
    m_epiaSector = NewBuffer(kSectorBytes);
    PageWriter sector(m_epiaSector);
    sector.Le32(Required("EPIAID"));
    sector.Le32(Required("EPIASize"));
    for (const char* name : {"EPIAInf1", "EPIAInf2"}) {
        const u64 fieldEnd = sector.Position() + kEpiaTextBytes;
        // The terminator goes with the text when there is room for it.
        if (const char* text = OptionalText(name))
            sector.Text({text, strnlen(text, kEpiaTextBytes - 1) + 1});
        sector.At(fieldEnd);
    }
}

void BBMgr_GBBM22_SMDImageFormat::AllocateKindPages()
{
    m_workSpace = WorkSpace(u64{m_page_sz_bytes} * std::size(kRowOfKind) * MAX_SOCKET_NUM);
    std::ranges::fill(m_workSpace, kErased);
}

Bytes BBMgr_GBBM22_SMDImageFormat::KindPage(int dut, Kind kind) const
{
    return Slice(m_workSpace, u64{m_page_sz_bytes} * (kRowOfKind[kind] * MAX_SOCKET_NUM + dut), m_page_sz_bytes);
}

void BBMgr_GBBM22_SMDImageFormat::WriteStructure(int dut, Kind kind, Bytes main) const
{
    if (kind == kEPIA)
        PageWriter(main).Bytes(m_epiaSector);
    else
        Gbbm22Scheme::WriteStructure(dut, kind, main);
}

void BBMgr_GBBM22_SMDImageFormat::FinishChunk(ConstBytes sector, Bytes chunk) const
{
    PageWriter(chunk).At(kChunkEccOffset).Bytes(EccGen3(sector, true));
}

XsrScheme::PcbContents BBMgr_GBBM22_SMDImageFormat::ContentsOf(u32 pcb) const
{
    if (m_page_size != 2048 || (pcb != FirstUpcb() && pcb != SecondUpcb()))
        return Gbbm22Scheme::ContentsOf(pcb);
    PcbContents contents = Gbbm22Scheme::ContentsOf(FirstUpcb());
    contents[kHeaderSlot] = {pcb == FirstUpcb() ? kUnlockedHeader : kSecondHeader};
    contents[kInfoSlot] = {kEPIA};
    return contents;
}

BB_SCHEME(BBMgr_GBBM22_SMDImageFormat, 0x5F, "GBBM v2.2 for SMD Image Format");
