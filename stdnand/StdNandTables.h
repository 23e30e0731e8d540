#pragma once

#include "host/DeviceTables.h"

/// Geometry and poll limits. Page sizes are in bus words.
struct StdNandParams {
    u32 deviceBlocks;
    u32 imageBlocks;
    u32 pagesPerBlock;
    u32 maxBadBlocks;
    u32 mainWords;
    u32 spareWords;
    u32 aleStyle; ///< column + row cycles: 0 is 1 + 2; 1 is 1 + 3; 2 and 4 are 2 + 2; 3, 5, 6 and 7 are 2 + 3
    u32 readPolls;
    u32 resetPolls;
};

struct StdNandParamsPins {
    StdNandParams geometry;
    PIN_NAME_E we, re, ale, cle, ce, se;
    const char* schemeParameter; ///< the parameter that holds the scheme's ID; NULL for the usual one
    u32 blockOffset;             ///< added to a block number when the host's selection is asked
    u8 reserved;
    u8 waitStates;
};

struct NandDieInfo {
    u32 deviceId;
    PIN_NAME_E ce;
    u32 firstBlock;
    u32 lastBlock;
    u32 unused[4];
};

/// How to reach a device's one-time-programmable area, and where its data is in the image.
struct NAND_OTP_Info {
    static constexpr u8 kSendReadConfirm = 0x01;
    static constexpr u8 kSendProgramConfirm = 0x02;

    struct Sector {
        u32 imageBlock; ///< the sector is as long as this block, and holds its data
        u32 otpBlock;
        u32 page;
        u32 column;
    };

    s32 sectorCount;
    u8 entryCommandCount;
    u8 entryCommands[14];
    u8 flags;
    u8 readConfirm;
    u8 programConfirm;
    u8 unused[14];
    const Sector* sectors;
};
