// The two records that are read from the module's file rather than called.

#include "BuildStamp.h"
#include "platform/Types.h"

#define MODULE_IDENTITY "A3C7E019"

#define CONFIGURATION_TEXT                                                                                             \
    "OSE_LM_IDENTITY=" MODULE_IDENTITY "\n"                                                                            \
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"                                                    \
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"                                                          \
    "OSE_LM_POOL_SIZE=0x8000\n"                                                                                        \
    "OSE_LM_SUPERVISOR_MODE=YES\n"                                                                                     \
    "OSE_LM_MAIN_NAME=" MODULE_IDENTITY "\n"                                                                           \
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"                                                                                  \
    "OSE_LM_MAIN_PRIORITY=20\n"

namespace {

/// Tells the operating system how to load the module and start its process.
struct ConfigurationRecord {
    u32 magic;
    u32 textAreaBytes;
    u32 textBytes;
    u32 reserved1[2];
    const ConfigurationRecord* self;
    u32 reserved2[3];
    char title[32];
    char text[0x1000];
};

[[gnu::used, gnu::section(".lmcon")]] const ConfigurationRecord configuration = {
    .magic = 0x2BAD4ADA,
    .textAreaBytes = sizeof configuration.text,
    .textBytes = sizeof CONFIGURATION_TEXT - 1,
    .reserved1 = {},
    .self = &configuration,
    .reserved2 = {},
    .title = "OSE load module",
    .text = CONFIGURATION_TEXT,
};

/// Tells the host where the module comes from.
struct SignatureBlock {
    char header[40];
    char text[1012];
};

[[gnu::used, gnu::section(".algo_sig")]] const SignatureBlock signature = {
    .header = "Vorlane Corporation Algorithm",
    .text = "OS=OSE 4.3.1\n"
            "Compiler=" BUILD_COMPILER "\n"
            "Builddate=" BUILD_DATE "\n"
            "Encryption=1\n"
            "Signature=" BUILD_SIGNATURE,
};

} // namespace
