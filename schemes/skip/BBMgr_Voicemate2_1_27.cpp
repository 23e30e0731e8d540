#include "schemes/skip/VoicemateScheme.h"

namespace {

/// The Voicemate2 layout with a region for each of four or five languages, up to the device's end.
class BBMgr_Voicemate2_1 : public VoicemateScheme {
public:
    using VoicemateScheme::VoicemateScheme;
    ~BBMgr_Voicemate2_1() override { dbgprintf("BBMgr_Voicemate2_1: dtor\n"); }

private:
    Layout ReadLayout() const override
    {
        const u32 languages = Required("Voicemate2 - language cnt");
        if (languages != 4 && languages != 5)
            Fail(Error::BadSetting, "Parameter out of range: Voicemate2 - language cnt ");
        return {.runLengths = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4}, .gapLast = 128, .regions = languages, .topBlocks = 0};
    }
};

} // namespace

BB_SCHEME(BBMgr_Voicemate2_1, 0x41, "Voicemate2");
