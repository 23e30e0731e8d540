#pragma once

#include "platform/Types.h"

// A list of allocations to keep by hand while hunting a leak.

void AddMallocInfo(const void* block, u32 line, const char* file);
void RemoveMallocInfo(const void* block);
/// Prints the blocks still on the list to the debug channel, oldest first.
void DumpMallocInfo();
void ClearMallocInfo();
