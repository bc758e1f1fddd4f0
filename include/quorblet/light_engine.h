// cLightEngine: what the renderer needs of the light engine (global `lightEngine`, created and
// deleted with the render interface): the shadow-map resolution and the eight shadow-map render
// targets with the shaders that draw into them.
#pragma once

// Owns eight shader handles "RenderIn2Shader0" .. "RenderIn2Shader7", each drawing into its
// render-target texture "RenderIn2Texture%d" of the shadow-map resolution (made by the shader's
// own texture stage). Handles are -1 while the shaders are not loaded.
class cLightEngine
{
public:
    static constexpr int SHADOW_MAPS = 8;

    cLightEngine();
    virtual ~cLightEngine();
    cLightEngine(const cLightEngine&) = delete;
    cLightEngine& operator=(const cLightEngine&) = delete;

    int GetShadowMapRes() const { return m_nShadowMapRes; }
    void SetShadowMapRes(int resolution) { m_nShadowMapRes = resolution; }

    // Loads the eight shaders through the shader manager (nothing without one).
    void LoadShadowMapShaders();
    void DeleteShadowMapShaders();
    int GetShadowMapShader(int index) const { return m_shadowMapShaders[index]; }

private:
    int m_nShadowMapRes = 64;
    int m_shadowMapShaders[SHADOW_MAPS];
};

// Created by InitRenderInterface, deleted by DoneRenderInterface; null outside.
extern cLightEngine* lightEngine;
