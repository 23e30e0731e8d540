#include "schemes/skip/VoicemateScheme.h"

namespace {

/// The Voicemate2 layout with three regions and 330 blocks behind them.
class BBMgr_Voicemate2 : public VoicemateScheme {
public:
    using VoicemateScheme::VoicemateScheme;
    ~BBMgr_Voicemate2() override { dbgprintf("BBMgr_Voicemate2: dtor\n"); }

private:
    Layout ReadLayout() const override
    {
        return {.runLengths = {2, 2, 2, 2, 2, 2, 2, 3}, .gapLast = 192, .regions = 3, .topBlocks = 330};
    }
};

} // namespace

BB_SCHEME(BBMgr_Voicemate2, 0x33, "Voicemate2");
