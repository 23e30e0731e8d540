#pragma once

#include "include/FlashAlg64.h"
#include "stdnand/StdNandTables.h"

/// All that tells one device's module from another's. The tables must outlive the algorithm made from them.
struct DeviceDefinition {
    DEVPARMS* parms;
    const DEVPINS* pins;
    const DEVSECTORS* sectors;
    const StdNandParamsPins* params;
    const NAND_OTP_Info* otp = nullptr;
    const NandDieInfo* dies = nullptr; ///< needed with more than one die
    bool marksIn8BitStyle = false;     ///< for a 16-bit device
};

/// The tables of the device that this module serves, the NAND01GW3B.
DeviceDefinition ServedDevice();

/// The algorithm for the served device; NULL when none could be made.
QLAlgorithm* AlgoCreate();

/// The same for other tables.
QLAlgorithm* AlgoCreateFor(const DeviceDefinition& device);
