// Shared between the map reader, its writer and the portal file.
#pragma once

#include "quorblet/bsp_tree.h"

#include <cstdint>
#include <string>
#include <vector>

// Checks every index of the loaded records against the records it points into. Empty when sound,
// else "CHUNK_NAME: reason".
std::string CheckLevelRecords(const tBspLevel& level);

// Reads a whole file through the engine's file manager (packs and mounted folders).
bool ReadPackedFile(const char* path, std::vector<uint8_t>& bytes);
