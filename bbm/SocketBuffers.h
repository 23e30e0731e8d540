#pragma once

#include "bbm/Fields.h"
#include "host/HostBuffer.h"

/// How a scheme hands out a page. A NULL pointer leaves the page alone in that socket.
enum DATA_MODE_E : u32 {
    DATA_MODE_GANG = 0, ///< the first pointer serves all sockets
    DATA_MODE_SET = 1,  ///< one pointer for each DUT
};

/// Answers PageDataGet with one page, or with NULL for none, for all sockets.
inline void ServeAll(DATA_MODE_E& mode, u8** data, u8* page)
{
    mode = DATA_MODE_GANG;
    std::fill_n(data, MAX_SOCKET_NUM, page);
}

/// Turns an answer of one page for each socket into one page for all when every socket's page is erased: the sockets
/// then take it at once, not one after the other. `bytes` is the page's length.
void ShareErasedPages(DATA_MODE_E& mode, u8** data, u32 bytes);

/// For each socket, a run of pages that a scheme builds. They start erased. See BadBlockMgr::NewSocketPages.
class SocketPages {
public:
    SocketPages() = default;
    SocketPages(FlashProgAPI& host, u32 pageBytes, u32 pages, const char* noMemory = kNoHostMemory);

    /// All of the socket's pages, one behind the other.
    Bytes Of(int dut) const { return {m_buffers[dut].data(), m_buffers[dut].size()}; }
    Bytes Page(int dut, u32 page = 0) const { return Slice(Of(dut), u64{page} * m_pageBytes, m_pageBytes); }
    /// Of(dut), after setting it all to 0xFF.
    Bytes Erased(int dut) const;
    /// The socket's first page, after copying a whole page into it.
    Bytes CopyOf(int dut, const u8* page) const;

    /// Answers PageDataGet with each socket's own page.
    void Serve(DATA_MODE_E& mode, u8** data, u32 page = 0) const;

private:
    PerDut<HostBuffer> m_buffers;
    u32 m_pageBytes = 0;
};

/// A block map's entry for no block. StdNand handles such a block at its logical number.
constexpr u32 kUnmapped = 0xFFFFFFFF;

/// For each socket, the physical block of each logical block. They start unmapped. See BadBlockMgr::NewSocketMaps.
class SocketMaps {
public:
    SocketMaps() = default;
    SocketMaps(FlashProgAPI& host, u32 blocks, const char* noMemory = kNoHostMemory);

    void Clear() const;
    std::span<u32> Of(int dut) const { return {m_maps[dut].data(), m_maps[dut].size()}; }
    /// A logical block beyond the map is unmapped, and stays so.
    u32 Get(int dut, u32 logical) const { return logical < m_maps[dut].size() ? m_maps[dut][logical] : kUnmapped; }
    void Set(int dut, u32 logical, u32 physical) const;

    /// Answers BlockNumTranslate.
    void Translate(u32 logical, u32* physical) const;

private:
    PerDut<HostArray<u32>> m_maps;
};
