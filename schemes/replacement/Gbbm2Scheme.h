#pragma once

#include "schemes/replacement/XsrScheme.h"

/// GBBM2: two UPCBs and one LPCB, which names itself. Its partition information comes from the image.
class Gbbm2Scheme : public XsrScheme {
protected:
    Gbbm2Scheme(const BB_SCHEME_PARAMS& params, Kind lastKind, WidePage widePage);

    /// Initialize, up to the checks.
    void ReadParameters();
    PcbContents ContentsOf(u32 pcb) const override;
};
