#pragma once

#include "bbm/BBMgr_Skip.h"

/// Skips bad blocks on large-page devices, and fails a socket as soon as it is reported to have one in the protected
/// area. Such a block is neither listed nor logged: it shows only in the failing address.
class ProtectedAreaScheme : public BBMgr_Skip {
public:
    void Initialize() override;
    int ReportBadBlock(u16 dutMask, u32 block) override;

protected:
    /// `className` heads the debug line of a refusal.
    ProtectedAreaScheme(const BB_SCHEME_PARAMS& params, const char* className)
        : BBMgr_Skip(params), m_className(className)
    {}

    u32 m_protectedStart = 0;
    u32 m_protectedBlocks = 0;

private:
    const char* m_className;
};
