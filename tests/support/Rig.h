#pragma once

#include "host/LM_Phapi.h"
#include "sim/Host.h"
#include "sim/Kernel.h"

#include <gmock/gmock.h>

/// Kernel, board and host with a fresh bridge and no algorithm, for the tests of the layers beneath it.
struct Rig {
    explicit Rig(sim::Controller controller = sim::kStandard) : board(controller) { LM_Phapi::Reset(); }
    ~Rig() { LM_Phapi::Reset(); }

    sim::JobDescription job;
    sim::Kernel kernel;
    sim::Board board;
    sim::Host host{job, board};
};

/// The fatal error that `action` raises, as "CODE text" or "CODE"; empty when it raises none.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const sim::HostError& error) {
        return std::to_string(error.code).append(error.text.empty() ? "" : " ").append(error.text);
    }
    return "";
}
