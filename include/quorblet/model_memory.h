// Memory of model data: blocks of up to 4 bytes (the bone arrays of one-bone objects and the like)
// come from the pool "ModelPool4", larger ones from the tracked heap.
#pragma once

void* ModelAlloc(int size);
// Gives the block back to where it came from and sets p to null; null is ignored.
void ModelFree(void*& p);
// As realloc; a pool cell grown past 4 bytes moves to the heap with its 4 bytes.
void* ModelRealloc(void* p, int size);
