#include "schemes/replacement/Gbbm2Scheme.h"

Gbbm2Scheme::Gbbm2Scheme(const BB_SCHEME_PARAMS& params, Kind lastKind, WidePage widePage)
    : XsrScheme(params,
                {.lowPcbs = 2, .topPcbs = 1, .lockedHeaderNames = 2, .lastKind = lastKind, .widePage = widePage})
{}

void Gbbm2Scheme::ReadParameters()
{
    InitializeReserve();
    ReadUbaStart();
    // A job must have these two, although nothing depends on them.
    Required("OS: Start block");
    Required("OS: Number of blocks");
    LogUnlockedArea();
}

XsrScheme::PcbContents Gbbm2Scheme::ContentsOf(u32 pcb) const
{
    PcbContents contents = XsrScheme::ContentsOf(pcb);
    if (pcb == Lpcb())
        contents[kInfoSlot] = {kFromImage};
    return contents;
}
