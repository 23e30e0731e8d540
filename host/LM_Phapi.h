#pragma once

#include "host/Errors.h"
#include "host/FlashProgAPI.h"
#include "platform/Board.h"
#include "platform/Kernel.h"

/// The module's one bridge to the host's object and to the controller board.
class LM_Phapi {
public:
    /// Puts the bridge and its heap into the state of a module that has just been loaded.
    static void Reset();

    /// Keeps the host's object, and initialises the bridge the first time. NULL is ignored.
    static void LMRegisterAPI(FlashProgAPI* host);

    /// The private heap: last in, first out, 14336 bytes in at most 13 blocks, each aligned to 4 bytes.
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* block);
    static u32 HeapBytesHeld();

    /// Keeps the operation and the failing address for each DUT of the mask.
    void SocketFailStatusSet(DEV_OP_E op, u8 dutMask, u64 info);
};

extern LM_Phapi theLM_Phapi;

/// The DUTs that are switched on.
u8 ActiveDUTMaskGet();

/// Posts each line of the text to the event log, in pieces of 85 characters.
void Post2EvtLog(const char* text);

/// Debug text, which goes to the event log when "Debug Messages in Eventlog" is set.
int kx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
