// tRenderShaderLink: how render modules that the shader manager does not own (stream data, fonts)
// load a shared shader by name and release it. The shader manager installs both functions while
// it exists (loading includes its begin and end of a shader load); while they are null nothing is
// loaded or released.
#pragma once

struct tRenderShaderLink
{
    // The shader's index, or -1 when it could not be loaded.
    static int (*LoadShader)(const char* name);
    static void (*DeleteShader)(int index);
};
