// The two block pools behind cVMStack: free lists of blocks carved from chunks on the tracked heap.
#pragma once

#include "quorblet/script_stack.h"

// Words per block of the pool (intern 1: call stacks, 0: data stacks).
int StackPoolBlockSize(int intern);
// The head of the pool's free list, unlinked; a new chunk is made when the list runs dry.
_tSMPool* TakeStackBlock(int intern);
// Pushes the block at the head of the pool's free list.
void ReturnStackBlock(int intern, _tSMPool* block);
// Chunks the pools have carved since they were created.
int StackPoolChunkCount();
