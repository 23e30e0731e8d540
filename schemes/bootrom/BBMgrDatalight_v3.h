#pragma once

#include "schemes/bootrom/BlockMapScheme.h"

/// The map goes into the first two good neighbours from the top; the replacements take whatever good blocks are left.
class BBMgrDatalight_v3 : public BlockMapScheme {
public:
    using BlockMapScheme::BlockMapScheme;
    ~BBMgrDatalight_v3() override;

private:
    std::optional<u32> Allocate(int dut, Entries entries) override { return BlockMapGenerate(dut, entries, true); }
    /// Allocate; without `fromTop` the replacements start below the pair. Error 553 when the reserve runs out, even in
    /// a socket that has been rejected.
    std::optional<u32> BlockMapGenerate(int dut, Entries entries, bool fromTop);
    /// The entry of the upper BMP block.
    std::optional<u32> TakePair(Entries entries) const;
};
