// cLightEngine: what the renderer needs of the light engine (global `lightEngine`, created and
// deleted with the render interface): the shadow-map resolution and the eight shadow-map render
// targets with the shaders that draw into them.
#pragma once

#include "quorblet/render_color.h"
#include "quorblet/vector.h"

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

    // Dynamic lights of the frame (kind 0 point, 1 spot), filled by the owners of light bones.
    // This engine keeps none yet: AddDynamicLight gives -1 and the setters do nothing.
    enum eDynamicLight
    {
        DYNAMIC_LIGHT_POINT = 0,
        DYNAMIC_LIGHT_SPOT = 1,
    };
    virtual int AddDynamicLight(int) { return -1; }
    virtual void SetDynamicLight(int, const tVect3&, float, const tColor&) {}
    // Direction normalised; inner angle and the outer angle's excess over it in degrees.
    virtual void SetDynamicLight(int, const tVect3&, float, const tColor&, const tVect3&, float, float) {}
    virtual void SetDynamicLightDecalShader(int, int) {}

private:
    int m_nShadowMapRes = 64;
    int m_shadowMapShaders[SHADOW_MAPS];
};

// Created by InitRenderInterface, deleted by DoneRenderInterface; null outside.
extern cLightEngine* lightEngine;
