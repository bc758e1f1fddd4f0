// What a model file writer puts out, as bytes: tests and fuzz targets compare, damage and read
// back what the engine's writers write.
#pragma once

#include "quorblet/model_file.h"

#include <functional>
#include <string>

namespace test
{
// The bytes `write` puts out through a writer over a temporary file, in the writers' current byte
// order.
std::string ModelFileBytes(const std::function<void(cModelFileSave*)>& write);

// What `write` puts out in the given byte order (nonzero: big-endian), after a first byte giving
// that order: the layout cFuzzModelStream reads. The writers are little-endian afterwards.
std::string WriteModelBytes(int bigEndian, const std::function<void(cModelFileSave*)>& write);
} // namespace test
