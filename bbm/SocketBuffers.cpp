#include "bbm/SocketBuffers.h"

#include <algorithm>

SocketPages::SocketPages(FlashProgAPI& host, u32 pageBytes, u32 pages, const char* noMemory) : m_pageBytes(pageBytes)
{
    for (HostBuffer& buffer : m_buffers)
        buffer = HostBuffer(host, u64{pageBytes} * pages, kErased, noMemory);
}

Bytes SocketPages::Erased(int dut) const
{
    m_buffers[dut].Fill(kErased);
    return Of(dut);
}

Bytes SocketPages::CopyOf(int dut, const u8* page) const
{
    PageWriter(Page(dut)).Bytes({page, m_pageBytes});
    return Page(dut);
}

void ShareErasedPages(DATA_MODE_E& mode, u8** data, u32 bytes)
{
    const auto erased = [&](int dut) { return data[dut] && IsErased({data[dut], bytes}); };
    if (mode == DATA_MODE_SET && std::ranges::all_of(kDuts, erased))
        ServeAll(mode, data, data[0]);
}

void SocketPages::Serve(DATA_MODE_E& mode, u8** data, u32 page) const
{
    mode = DATA_MODE_SET;
    for (int dut : kDuts)
        data[dut] = Page(dut, page).data();
}

SocketMaps::SocketMaps(FlashProgAPI& host, u32 blocks, const char* noMemory)
{
    for (HostArray<u32>& map : m_maps)
        map = HostArray<u32>(host, blocks, kUnmapped, noMemory);
}

void SocketMaps::Clear() const
{
    for (const HostArray<u32>& map : m_maps)
        map.Fill(kUnmapped);
}

void SocketMaps::Set(int dut, u32 logical, u32 physical) const
{
    if (logical < m_maps[dut].size())
        m_maps[dut][logical] = physical;
}

void SocketMaps::Translate(u32 logical, u32* physical) const
{
    for (int dut : kDuts)
        physical[dut] = Get(dut, logical);
}
