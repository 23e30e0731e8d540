#pragma once

#include "platform/Types.h"

#include <memory>
#include <new>

/// A base for the objects that live in the bridge's private heap. They are made with `new`, which raises error 31 when
/// the heap is full; a constructor that fails gives its block back.
struct InPrivateHeap {
    /// A block of LM_Phapi::AlignedBufGet, aligned for any object of the module.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* block);
};

/// Owns an object that has to be destroyed through its DeleteObj.
struct CallDeleteObj {
    template <typename T>
    void operator()(T* object) const
    {
        object->DeleteObj();
    }
};

template <typename T>
using HeapPtr = std::unique_ptr<T, CallDeleteObj>;
