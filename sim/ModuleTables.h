#pragma once

#include "device/Device.h"
#include "sim/JobDescription.h"

namespace sim {

/// The module's tables for a device type, and the chip that goes with them.
class ModuleTables {
public:
    explicit ModuleTables(const DeviceDescription& device);
    ModuleTables(const ModuleTables&) = delete;
    ModuleTables& operator=(const ModuleTables&) = delete;

    /// Points into this object.
    DeviceDefinition Definition();
    /// The algorithm for these tables, made by the module's own factory if they are the module's own.
    QLAlgorithm* CreateAlgorithm();
    Chip ChipType() const;

private:
    void DescribeGeometry();
    void DescribeDies();
    void DescribeOtp();

    DeviceDescription m_device;
    DEVPARMS m_parms;
    StdNandParamsPins m_params;
    std::vector<DEVSECTORS> m_sectors;
    std::vector<NandDieInfo> m_dies;
    NAND_OTP_Info m_otp = {};
};

} // namespace sim
