#pragma once

#include "schemes/bootrom/BlockMapScheme.h"

/// Hands out the reserve in one walk from the top: first the pair, then the replacements. A good block that the walk
/// passes in search of the pair is marked bad; a bad block that it never reaches keeps a free entry.
class TopDownMapScheme : public BlockMapScheme {
public:
    using BlockMapScheme::BlockMapScheme;

protected:
    /// Bad blocks below this one are not the file system's.
    virtual u32 FileSystemStart() const { return 0; }
    /// The entry of the block that replaces `bad`.
    virtual u32 ReplacementEntry(u32 bad) const { return kReplaces | bad; }

private:
    std::optional<u32> Allocate(int dut, Entries entries) final;
};
