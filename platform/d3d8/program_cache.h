// Linked GLSL programs by key, generated on first use and kept for the device's life. Each
// program remembers which transform state it last received, so uniforms are sent only when
// that state changed since the program was last used.
#pragma once

#include "d3d8/program_key.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>

namespace platform::d3d8
{
struct tVertexLayout;

struct tProgram
{
    GLuint name = 0;
    GLint positionScale = -1;
    GLint positionOffset = -1;
    GLint worldViewProjection = -1;
    GLint clipAdjust = -1;
    uint64_t transformSerial = ~uint64_t(0); // the transform state last sent
};

class cProgramCache
{
public:
    cProgramCache() = default;
    ~cProgramCache();
    cProgramCache(const cProgramCache&) = delete;
    cProgramCache& operator=(const cProgramCache&) = delete;

    // Null, after a log line with the GLSL text, when the program does not compile or link.
    tProgram* Find(const tProgramKey& key, const tVertexLayout& layout);
    size_t Size() const { return m_programs.size(); }

private:
    std::unordered_map<tProgramKey, tProgram, tProgramKeyHash> m_programs;
};
} // namespace platform::d3d8
