/*
 * Defines two hooks for loading and deleting shaders, initially null.
 */
#include "quorblet/render_shader_link.h"

int (*tRenderShaderLink::LoadShader)(const char*) = nullptr;
void (*tRenderShaderLink::DeleteShader)(int) = nullptr;
