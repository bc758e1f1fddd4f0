// Image-loading test helpers. convert runs on files in the test's working folder, named after
// the running test so that tests never share one.
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test
{
using namespace platform;

namespace
{
const char* const kConvert = "/usr/bin/convert";

// Works only while a test is running, since gtest has no current test info otherwise. The name
// goes unquoted into shell commands. Two helpers called by one test may reuse a name, which works
// because each removes its files before returning.
std::string ScratchName(const std::string& suffix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name() + suffix;
}

// A file that cannot be opened gives an empty vector, which callers take as failure.
std::vector<BYTE> ReadAndRemove(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::vector<BYTE> bytes{std::istreambuf_iterator<char>(stream), {}};
    std::remove(path.c_str());
    return bytes;
}

// The temporary stream closes at the end of the statement, so the text is on disk before convert
// starts. Binary mode keeps image bytes unchanged.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

// Writes plain-text PPM and drops alpha: 0xFF102030 becomes "16 32 48". The texels must number
// width * height, which is not checked here.
std::string PpmText(const std::vector<uint32_t>& texels, UINT width, UINT height)
{
    std::ostringstream text;
    text << "P3\n" << width << " " << height << "\n255\n";
    for (uint32_t texel : texels)
        text << (texel >> 16 & 0xFF) << " " << (texel >> 8 & 0xFF) << " " << (texel & 0xFF) << "\n";
    return text.str();
}

std::vector<BYTE> ConvertPpm(const std::string& ppm, const std::string& options, const std::string& format)
{
    const std::string input = ScratchName(".ppm"), output = ScratchName(".out");
    WriteFile(input, ppm);
    // The format prefix on the output picks the encoder, since the .out suffix names none.
    const std::string command =
        std::string(kConvert) + " " + input + " " + options + " " + format + ":" + output;
    const int status = std::system(command.c_str());
    std::remove(input.c_str());
    // Read before the status is looked at, so that the output is removed after a failed run too;
    // whatever it held is then discarded.
    std::vector<BYTE> file = ReadAndRemove(output);
    if (status != 0) file.clear();
    return file;
}

std::vector<uint32_t> DecodeWithConvert(const std::vector<BYTE>& file, const std::string& format)
{
    const std::string input = ScratchName(".in"), output = ScratchName(".ppm");
    WriteFile(input, std::string(file.begin(), file.end()));
    // Without compression convert writes the text form of PPM, P3, which the stream reads below
    // depend on.
    const std::string command =
        std::string(kConvert) + " " + format + ":" + input + " -depth 8 -compress none ppm:" + output;
    const int status = std::system(command.c_str());
    std::remove(input.c_str());
    const std::vector<BYTE> text = ReadAndRemove(output);
    std::istringstream stream(std::string(text.begin(), text.end()));
    std::string magic;
    UINT width = 0, height = 0, maximum = 0;
    stream >> magic >> width >> height >> maximum;
    std::vector<uint32_t> texels;
    // An empty result stands for a failed run or a header other than 8-bit text PPM.
    if (status != 0 || magic != "P3" || maximum != 255) return texels;
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        // If the text ends early, the remaining texels come out opaque black and the count still
        // matches the header.
        uint32_t red = 0, green = 0, blue = 0;
        stream >> red >> green >> blue;
        texels.push_back(0xFF000000 | red << 16 | green << 8 | blue);
    }
    return texels;
}

// Copies rowBytes from each row and skips the padding up to the pitch, so the result is tightly
// packed. For DXT formats a row is a row of blocks.
std::vector<BYTE> LockedLevel(IDirect3DTexture8* texture, UINT level, UINT rowBytes, UINT rows)
{
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<BYTE> bytes;
    for (UINT row = 0; row < rows; ++row)
    {
        const BYTE* first = static_cast<const BYTE*>(locked.pBits) + size_t(row) * locked.Pitch;
        bytes.insert(bytes.end(), first, first + rowBytes);
    }
    texture->UnlockRect(level);
    return bytes;
}

// Assumes a format of 4 bytes a pixel; the bytes are joined low byte first into 0xAARRGGBB.
std::vector<uint32_t> LevelTexels(IDirect3DTexture8* texture, UINT level)
{
    D3DSURFACE_DESC desc;
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    const std::vector<BYTE> bytes = LockedLevel(texture, level, desc.Width * 4, desc.Height);
    std::vector<uint32_t> texels(bytes.size() / 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 |
                    uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 3]) << 24;
    return texels;
}

// Each channel steps by its own odd number modulo 256, so no channel repeats within 256 texels.
// Texel 0 with alpha is 0x140BC805; without alpha the top byte is 0xFF.
std::vector<uint32_t> PatternTexels(UINT count, bool alpha)
{
    std::vector<uint32_t> texels(count);
    for (UINT i = 0; i < count; ++i)
    {
        const uint32_t a = alpha ? (i * 53 + 20) & 0xFF : 0xFF;
        texels[i] =
            a << 24 | ((i * 37 + 11) & 0xFF) << 16 | ((i * 71 + 200) & 0xFF) << 8 | ((i * 113 + 5) & 0xFF);
    }
    return texels;
}
} // namespace test
