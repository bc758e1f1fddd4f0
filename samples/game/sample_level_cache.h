// Levels built once by the build: building the sample's levels samples the sight lines between
// every pair of leaves, seconds of work that would otherwise come back on every start. The build
// runs the game once per level into a scratch data folder and keeps the level's files, with the key
// of the description they were built from, under "Levels/<name>" of the content folder; a start
// whose description has the same key copies them instead of building.
#pragma once

#include <string>

namespace sample_level_cache
{
// The key of a level description: a 64-bit FNV-1a hash of its text as 16 hex digits.
std::string KeyOf(const std::string& description);

// Copies the files prebuilt for the level into the folder of levelPath when their key matches the
// description; false (nothing copied that matters) when there are none, they are stale or a copy
// fails.
bool CopyPrebuilt(const std::string& contentFolder, const std::string& name, const std::string& description,
                  const std::string& levelPath);

// Writes the description's key beside a level just built (levelPath with ".key" for ".bsp").
bool WriteKey(const std::string& description, const std::string& levelPath);
} // namespace sample_level_cache
