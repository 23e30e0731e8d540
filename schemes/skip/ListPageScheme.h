#pragma once

#include "bbm/BBMgr_Skip.h"

/// Skips bad blocks, and gives each socket a page that lists its own. The page is built anew at each power-up; a socket
/// whose list does not fit is rejected. It goes to flash in buffer order, whatever the host's byte-order option.
class ListPageScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    using Blocks = std::span<const u32>;

    /// Whether the list takes the place of this page of the image.
    virtual bool IsListPage(u32 block, u32 page) = 0;
    virtual u32 ListCapacity() const = 0;
    /// Gets an erased page, and no more blocks than the capacity.
    virtual void WriteListPage(Bytes page, Blocks bad) const = 0;

private:
    SocketPages m_listPages;
};
