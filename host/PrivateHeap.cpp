/*
 * Hands out blocks of one static buffer as a stack. Each new block starts where the newest one
 * ends, and a release takes the newest one off, so blocks have to be released in the reverse order
 * of their allocation.
 */
#include "host/PrivateHeap.h"

#include "host/LM_Phapi.h"

#include <algorithm>

namespace {

constexpr u32 kHeapBytes = 14336;
constexpr u32 kMaxBlocks = 13;
constexpr u32 kBlockAlignment = 4;
constexpr u32 kObjectAlignment = 8;

alignas(kObjectAlignment) u8 PsHeapBuff[kHeapBytes];
/// Block n lies between these offsets n and n + 1.
u32 pPsElements[kMaxBlocks + 1];
// Entry 0 of pPsElements stays 0, so the entry at this index is the end of the newest block and
// also the start of the next, even when the heap is empty.
u32 pPSCurPtrNum = 0;

constexpr u64 RoundUp(u64 value, u32 unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

void* LM_Phapi::AlignedBufGet(u32 size)
{
    if (pPSCurPtrNum == kMaxBlocks)
        Fail(Error::HeapExhausted, "too many elements allocated");
    size = std::max<u32>(size, 1);
    const u32 start = HeapBytesHeld();
    // Computed in 64 bits, so that a size close to the 32-bit limit cannot wrap round and pass the
    // check below.
    const u64 end = start + RoundUp(size, kBlockAlignment);
    if (end > kHeapBytes)
        Fail(Error::HeapExhausted, Format("unable to alloc %d bytes", static_cast<int>(size)));
    pPsElements[++pPSCurPtrNum] = static_cast<u32>(end);
    return PsHeapBuff + start;
}

void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum > 0)
        --pPSCurPtrNum;
}

u32 LM_Phapi::HeapBytesHeld()
{
    return pPsElements[pPSCurPtrNum];
}

void LM_Phapi::ResetHeap()
{
    pPSCurPtrNum = 0;
}

void* InPrivateHeap::operator new(std::size_t bytes)
{
    const u32 start = LM_Phapi::HeapBytesHeld();
    // Blocks are aligned to 4 bytes but objects need 8. With 12 bytes held, the slack is 4: the
    // block starts at 12 and the object at 16.
    const u32 slack = RoundUp(start, kObjectAlignment) - start;
    return static_cast<u8*>(LM_Phapi::AlignedBufGet(bytes + slack)) + slack;
}

void InPrivateHeap::operator delete(void* block)
{
    LM_Phapi::AlignedBufFree(block);
}
