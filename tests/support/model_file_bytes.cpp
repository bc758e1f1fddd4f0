/*
 * Captures what a model file writer produces by letting it write to a temporary file and reading
 * that file back as a string.
 */
#include "support/model_file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace test
{
std::string ModelFileBytes(const std::function<void(cModelFileSave*)>& write)
{
    FILE* file = std::tmpfile();
    cModelFileSave* stream = cModelFileSaveStd::Create(nullptr);
    stream->SetHandle(file);
    write(stream);
    stream->Destroy();
    // The write position is the file's length, so it must be taken before the rewind.
    std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

std::string WriteModelBytes(int bigEndian, const std::function<void(cModelFileSave*)>& write)
{
    cModelFileSave::SetBigEndian(bigEndian);
    const std::string bytes = std::string(1, static_cast<char>(bigEndian)) + ModelFileBytes(write);
    // The byte order is shared by all streams, so it is put back to 0 for whatever is written
    // next.
    cModelFileSave::SetBigEndian(0);
    return bytes;
}
} // namespace test
