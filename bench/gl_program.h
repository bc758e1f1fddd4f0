// The benchmarks' direct OpenGL references link their programs the same way.
#pragma once

#include <epoxy/gl.h>

#include <utility>

namespace bench
{
// A program linked from the sources of a vertex and a fragment shader.
inline GLuint LinkProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    for (auto [kind, source] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vertexSource}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentSource}})
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}
} // namespace bench
