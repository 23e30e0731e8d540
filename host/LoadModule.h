#pragma once

#include "host/QLAlgorithm.h"
#include "platform/Kernel.h"

constexpr u32 kSignalHandShake = 3;
constexpr u32 kSignalShutDown = 4;

/// Signal 3 from the host.
struct HostSignal : kernel::Signal {
    ProgAPI* host;
};

/// Signal 3 back to the host.
struct AlgorithmSignal : kernel::Signal {
    QLAlgorithm* algorithm;
};

/// Makes the algorithm with `create`, shakes hands with the host and then serves signals for ever.
void LmAlgInit(QLAlgorithm* (*create)());

/// The body of the module's main process.
extern "C" void lm_alg_main();
