#include "device/Device.h"
#include "stdnand/StdNand.h"

QLAlgorithm* AlgoCreate()
{
    return AlgoCreateFor(ServedDevice());
}

QLAlgorithm* AlgoCreateFor(const DeviceDefinition& device)
{
    // The device is one region: it has no user-data areas by die.
    constexpr u32 kNone = 0;
    try {
        return StdNand::CreateObj(device.parms, device.pins, device.sectors, device.params, device.otp, device.dies,
                                  kNone, kNone, kNone, kNone, kNone, device.marksIn8BitStyle);
    } catch (const FatalError&) {
        // There is no host yet to take the error: it has gone to the debug channel.
        return nullptr;
    }
}
