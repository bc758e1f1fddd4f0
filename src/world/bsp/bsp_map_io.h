// Shared between the map reader, its writer and the portal file.
#pragma once

#include "quorblet/bsp_tree.h"

#include <cstdint>
#include <string>
#include <vector>

// Checks every index of the loaded records against the records it points into. Empty when sound,
// else "CHUNK_NAME: reason".
std::string CheckLevelRecords(const tBspLevel& level);

// The same for the chunks kept whole: their framing and the indices they hold.
std::string CheckKeptChunks(const tBspLevel& level);

class cChunkReader;
void ReadModels(cChunkReader& in, tBspLevel& level);
void ReadBrushModels(cChunkReader& in, tBspLevel& level);
// Needs the surfaces: it checks the patch surfaces and clears their stored geometry.
void ReadBezier(cChunkReader& in, tBspLevel& level);

// Reads a whole file through the engine's file manager (packs and mounted folders).
bool ReadPackedFile(const char* path, std::vector<uint8_t>& bytes);
