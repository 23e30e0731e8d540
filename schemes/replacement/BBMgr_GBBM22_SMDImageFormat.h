#pragma once

#include "schemes/replacement/Gbbm22Scheme.h"

/// GBBM 2.2 with a counted partition table and maps of several sectors. On 2048-word pages both UPCBs are written, each
/// with an EPIA sector of the user's texts.
class BBMgr_GBBM22_SMDImageFormat : public Gbbm22Scheme {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params);
    ~BBMgr_GBBM22_SMDImageFormat() override;

    void Initialize() override;

private:
    void ReadEpia();

    void AllocateKindPages() override;
    Bytes KindPage(int dut, Kind kind) const override;
    void WriteStructure(int dut, Kind kind, Bytes main) const override;
    void FinishChunk(ConstBytes sector, Bytes chunk) const override;
    PcbContents ContentsOf(u32 pcb) const override;

    HostBuffer m_epiaSector;
    /// Holds the kind pages.
    Bytes m_workSpace;
};
