#pragma once

#include "platform/Types.h"

// The MPC8xx. platform/Board.h says what each of these does. The board's registers are mapped uncached and guarded,
// so the processor makes the accesses in program order.
namespace platform {

inline u16 Read16(BoardAddress address)
{
    return *reinterpret_cast<volatile u16*>(address);
}

inline u32 Read32(BoardAddress address)
{
    return *reinterpret_cast<volatile u32*>(address);
}

inline void Write16(BoardAddress address, u16 value)
{
    *reinterpret_cast<volatile u16*>(address) = value;
}

inline void Write32(BoardAddress address, u32 value)
{
    *reinterpret_cast<volatile u32*>(address) = value;
}

template <int number>
inline u32 ReadSpecialRegister()
{
    u32 value;
    __asm__ volatile("mfspr %0, %1" : "=r"(value) : "n"(number));
    return value;
}

inline u32 ReadImmr()
{
    return ReadSpecialRegister<638>();
}

inline u32 ReadPvr()
{
    return ReadSpecialRegister<287>();
}

inline void RestoreInterrupts(u32 state)
{
    __asm__ volatile("mtmsr %0" : : "r"(state) : "memory");
}

inline u32 MaskInterrupts()
{
    constexpr u32 kExternalInterruptEnable = 0x8000;
    u32 state;
    __asm__ volatile("mfmsr %0" : "=r"(state));
    RestoreInterrupts(state & ~kExternalInterruptEnable);
    return state;
}

inline void FlushCacheLine(u32 address)
{
    __asm__ volatile("dcbf 0, %0\n\tsync" : : "r"(address) : "memory");
}

inline void Spin(u32 rounds)
{
    for (u32 i = 0; i < rounds; ++i)
        __asm__ volatile("nop");
}

} // namespace platform
