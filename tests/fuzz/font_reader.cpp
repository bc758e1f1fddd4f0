// Fuzzes the font-file reader over an exact copy of the input; a font that loads is measured and
// printed without a device.
#include "quorblet/byte_stream.h"
#include "quorblet/font.h"

#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Lays out a font file in memory: the tag, the shader name with its terminating zero, seven 32-bit
// metrics in host byte order, then the glyph bytes as given.
std::string Font(uint32_t cell, uint32_t texture, const std::string& glyphs)
{
    const uint32_t metrics[7] = {cell, cell, 4, 1, 2, texture, texture};
    std::string out = std::string("SFNT") + "Shader" + '\0';
    out.append(reinterpret_cast<const char*>(metrics), sizeof metrics);
    return out + glyphs;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The glyph strings hold zero bytes, so each passes its length; without it the string would
    // end at the first zero.
    test::FuzzInitialize({
        Font(8, 64, std::string("A\0\0\0\0\1\6B\10\0\0\0\1\7", 14)),
        Font(16, 256, std::string(" \310~\0\1\0\0\0\11", 9)),
        Font(4, 2, ""),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    cByteStream stream(8192, 0);
    stream.SetBuf(block.data(), static_cast<int>(block.size()), -1);
    cFont font;
    if (font.Load(stream, 0))
    {
        const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
        font.Print(0, 0, text.c_str());
        font.GetTextWidth(text.c_str());
        int position = 0;
        font.Check(text.c_str(), 100.0f, position);
        // The end of the text is still a valid position: a 100-byte input gives 64 bytes of text,
        // so 64 passes and 65 traps.
        if (position < 0 || static_cast<size_t>(position) > text.size()) __builtin_trap();
    }
    return 0;
}
