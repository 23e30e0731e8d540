#pragma once

#include "host/Errors.h"
#include "host/FlashProgAPI.h"

#include <algorithm>
#include <memory>
#include <span>

constexpr const char* kNoHostMemory = "No Enough Memory!";

/// Owns an array in the host's memory and gives it back when it dies.
template <typename T>
class HostArray {
public:
    HostArray() = default;

    /// Takes `count` elements, each set to `fill`. When the host has no such block: a fatal error with `noMemory`.
    HostArray(FlashProgAPI& host, u64 count, T fill, const char* noMemory = kNoHostMemory,
              Error code = Error::BadSetting, Where where = {})
        : m_block(nullptr, GiveBack{&host}), m_size(static_cast<std::size_t>(count))
    {
        if (count <= kMaxBytes / sizeof(T))
            m_block.reset(static_cast<T*>(host.MemAlloc(static_cast<u32>(std::max<u64>(count, 1) * sizeof(T)))));
        if (!m_block)
            Fail(code, noMemory, where);
        Fill(fill);
    }

    explicit operator bool() const { return m_block != nullptr; }
    T* data() const { return m_block.get(); }
    std::size_t size() const { return m_block ? m_size : 0; }
    T* begin() const { return data(); }
    T* end() const { return data() + size(); }
    T& operator[](std::size_t index) const { return data()[index]; }
    void Fill(T value) const { std::fill(begin(), end(), value); }

private:
    /// More than a controller board has: such a request can only come from a wild setting.
    static constexpr u64 kMaxBytes = 256 << 20;

    struct GiveBack {
        FlashProgAPI* host;
        void operator()(T* block) const { host->MemFree(block); }
    };

    std::unique_ptr<T, GiveBack> m_block{nullptr, GiveBack{nullptr}};
    std::size_t m_size = 0;
};

using HostBuffer = HostArray<u8>;
