// Compiling, linking and caching generated programs.
#include "d3d8/program_cache.h"

#include "quorblet/debug_system.h"

#include <string>
#include <string_view>

namespace platform::d3d8
{
namespace
{
// Compiles and links generated GLSL and keeps the result, failures included, in a map keyed by the
// state that shaped the text. Find looks in the map first and calls the generator only for a new
// key; Link then compiles both stages and yields 0 on failure. ForgetShader and the destructor
// delete the GL programs, so they need the owning context current.
std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
            : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, log.data())
            : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log;
}

GLuint Compile(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // A failed shader is logged but still returned; linking with it then fails, and Link reports
    // that by returning 0.
    if (!compiled)
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Generated shader does not compile:\n%s\n%s\n",
                                InfoLog(shader, false).c_str(), source.c_str());
    return shader;
}

GLuint Link(const std::string& vertexSource, const std::string& fragmentSource)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The linked program no longer needs the shader objects. Deleting them here covers both
    // outcomes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Generated program does not link:\n%s\n",
                            InfoLog(program, true).c_str());
    glDeleteProgram(program);
    return 0;
}
} // namespace

size_t tProgramKeyHash::operator()(const tProgramKey& key) const
{
    // Hashing raw bytes agrees with operator== only while the key has no padding, so new fields
    // must stay 32-bit words.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&key), sizeof key));
}

cProgramCache::~cProgramCache()
{
    for (auto& [key, program] : m_programs)
        glDeleteProgram(program.name);
}

tProgram* cProgramCache::Find(const tProgramKey& key, const std::function<tProgramSources()>& generate)
{
    auto found = m_programs.find(key);
    // A stored name of 0 marks an earlier failure, so the null answer comes without generating
    // again.
    if (found != m_programs.end()) return found->second.name ? &found->second : nullptr;
    const tProgramSources sources = generate();
    tProgram program;
    program.name = Link(sources.vertex, sources.fragment);
    if (program.name) program.pixel = FindPixelLocations(program.name);
    // A failed key stays cached as failed, so it is reported once.
    tProgram& stored = m_programs.emplace(key, program).first->second;
    return stored.name ? &stored : nullptr;
}

void cProgramCache::ForgetShader(DWORD handle)
{
    // One handle can appear in many keys, combined with different stage states, so the whole map
    // is searched. Failed entries go too, since deleting program 0 does nothing.
    std::erase_if(m_programs,
                  [&](const auto& entry)
                  {
                      const bool uses =
                          entry.first.vertexShader == handle || entry.first.pixelShader == handle;
                      if (uses) glDeleteProgram(entry.second.name);
                      return uses;
                  });
}
} // namespace platform::d3d8
