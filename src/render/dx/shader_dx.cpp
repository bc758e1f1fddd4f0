// cShaderDX statics.
#include "render/dx/shader_dx.h"

int cShaderDX::m_nTextureMagFilter = 2;
int cShaderDX::m_nTextureMinFilter = 2;
int cShaderDX::m_nTextureMipFilter = 2;
int cShaderDX::m_nTextureNoMipFilter = 0;
