// cShaderColorGen: a pass's colour generation: the kind bits and the diffuse (alpha, red, green,
// blue), specular, emissive and shininess functions. When every diffuse entry is constant they are
// kept as four plain values the game may set instead (the user diffuse state). Owns one reference
// to every function it holds.
#pragma once

#include "quorblet/mem_pool.h"

class cShaderFunction;
struct cShaderInterfaceColorGen;

class cShaderColorGen
{
    QB_POOLED_CLASS()

public:
    static cShaderColorGen* Create() { return new cShaderColorGen; }
    static void Destroy(cShaderColorGen*& colorGen);

    ~cShaderColorGen();
    cShaderColorGen(const cShaderColorGen&) = delete;
    cShaderColorGen& operator=(const cShaderColorGen&) = delete;

    void SetInterfaceColorGen(const cShaderInterfaceColorGen& description);

    unsigned GetType() const { return m_nType; }
    int GetUserDiffuseState() const { return m_nUserDiffuse; }
    void SetUserDiffuseState(int state) { m_nUserDiffuse = state; }
    // Entry 0 is alpha, 1 to 3 red, green and blue.
    float GetDiffuseValue(int i) const { return m_diffuseValues[i]; }
    void SetDiffuseValue(int i, float value) { m_diffuseValues[i] = value; }
    cShaderFunction* GetDiffuse(int i) const { return m_pDiffuse[i]; }
    cShaderFunction* GetSpecular(int i) const { return m_pSpecular[i]; }
    cShaderFunction* GetEmissive(int i) const { return m_pEmissive[i]; }
    cShaderFunction* GetShininess() const { return m_pShininess; }

private:
    cShaderColorGen() = default;
    void ReleaseAll();

    int m_nUserDiffuse = 1;
    unsigned m_nType = 0;
    float m_diffuseValues[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cShaderFunction* m_pDiffuse[4] = {};
    cShaderFunction* m_pSpecular[3] = {};
    cShaderFunction* m_pEmissive[3] = {};
    cShaderFunction* m_pShininess = nullptr;
};
