#pragma once

#include "platform/Types.h"

constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdProgramConfirm = 0x10;
constexpr u8 kCmdReadConfirm = 0x30; ///< large pages only
constexpr u8 kCmdReadSpare = 0x50;   ///< small pages only
constexpr u8 kCmdErase = 0x60;
constexpr u8 kCmdReadStatus = 0x70;
constexpr u8 kCmdProgram = 0x80;
constexpr u8 kCmdReadId = 0x90;
constexpr u8 kCmdEraseConfirm = 0xD0;
constexpr u8 kCmdReset = 0xFF;

constexpr u16 kStatusFailed = 0x01;
constexpr u16 kStatusReady = 0x40;
constexpr u16 kStatusWritable = 0x80;

constexpr u16 kErasedWord = 0xFFFF;
constexpr u16 kIgnoreHighByte = 0xFF00;
constexpr u16 kIgnoreLowByte = 0x00FF;

/// Spin rounds that let a device take a command, and that pace the status polls.
constexpr u32 kShortSpin = 10;
constexpr u32 kEraseSpin = 100;

/// How many cycles the two halves of an address take.
struct AddressCycles {
    u32 column;
    u32 row;
};

/// None at all for an unknown style.
constexpr AddressCycles CyclesOfStyle(u32 aleStyle)
{
    constexpr AddressCycles kStyles[] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {2, 2}, {2, 3}, {2, 3}, {2, 3}};
    return aleStyle < 8 ? kStyles[aleStyle] : AddressCycles{0, 0};
}
