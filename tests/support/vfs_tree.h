// Folder trees for file-system tests, written under a test::TempDir.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test
{
// Writes each (relative path with '/', bytes) under root, creating the folders on the way.
void WriteTree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files);

// n bytes of a pattern that differs at every offset of a few megabytes, so a wrong position
// shows up as wrong bytes.
std::string PatternBytes(size_t n, unsigned seed = 1);
} // namespace test
