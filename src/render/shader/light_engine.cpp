// cLightEngine: the shadow-map shaders and their render-target textures.
#include "quorblet/light_engine.h"

#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstdio>

// Creates one shader per shadow map from a generated script and keeps their indices, with -1 for
// an empty slot. The resolution is written into the script, so a new one takes effect only after
// DeleteShadowMapShaders and another LoadShadowMapShaders.
cLightEngine* lightEngine = nullptr;

cLightEngine::cLightEngine()
{
    std::fill(std::begin(m_shadowMapShaders), std::end(m_shadowMapShaders), -1);
}

cLightEngine::~cLightEngine()
{
    DeleteShadowMapShaders();
}

void cLightEngine::LoadShadowMapShaders()
{
    if (!shaderManager) return;
    for (int i = 0; i < SHADOW_MAPS; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "RenderIn2Shader%d", i);
        // The script function defines the shader; its stage's descriptor creates the target.
        char script[256];
        std::snprintf(
            script, sizeof script,
            "function %s() BeginShader(); BeginStage(); Texture(\"* Type: TargetTexture Format: "
            "Texture Name: RenderIn2Texture%d Width: %d Height: %d\"); EndStage(); EndShader(); end",
            name, i, m_nShadowMapRes, m_nShadowMapRes);
        // Must run before LoadShader, which asks for the function by the name defined here.
        shaderManager->ExecuteBuffer(script);
        m_shadowMapShaders[i] = shaderManager->LoadShader(name);
    }
}

void cLightEngine::DeleteShadowMapShaders()
{
    for (int& shader : m_shadowMapShaders)
    {
        if (shader != -1 && shaderManager) shaderManager->DeleteShader(shader);
        // Cleared so that a repeated call, such as the destructor's, does not delete the same
        // index twice.
        shader = -1;
    }
}
