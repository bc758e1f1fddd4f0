// Linked GLSL programs by key, generated on first use and kept for the device's life. Each
// keeps where its pixel uniforms are and which of the device's pixel values it holds.
#pragma once

#include "d3d8/program_key.h"
#include "d3d8/uniform_block.h"

#include <epoxy/gl.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace platform::d3d8
{
struct tProgramSources
{
    std::string vertex;
    std::string fragment;
};

struct tProgram
{
    GLuint name = 0;
    tPixelLocations pixel;
    // Versions of the device's pixel values and pixel shader constants last given; 0 for none.
    unsigned pixelValuesVersion = 0;
    unsigned pixelConstantsVersion = 0;
};

class cProgramCache
{
public:
    cProgramCache() = default;
    ~cProgramCache();
    cProgramCache(const cProgramCache&) = delete;
    cProgramCache& operator=(const cProgramCache&) = delete;

    // The key's program; generate gives its GLSL the first time the key is seen. Null, after a
    // log line with the GLSL text, when the program does not compile or link.
    tProgram* Find(const tProgramKey& key, const std::function<tProgramSources()>& generate);
    // Deletes the programs made with a vertex or pixel shader handle.
    void ForgetShader(DWORD handle);
    size_t Size() const { return m_programs.size(); }

private:
    std::unordered_map<tProgramKey, tProgram, tProgramKeyHash> m_programs;
};
} // namespace platform::d3d8
