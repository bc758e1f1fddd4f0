// cShaderPassDX: a fixed-function pass compiled into one record of Direct3D texture-stage states
// per stage, and applied to the device (depth, culling, fog, colour generation, stages, blend)
// through the state cache once per drawn pass. Compile runs once, after the pass is built.
// Pooled ("cShaderPassDX"); the device installs InstanceShaderPassDX as the pass factory.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/shader_pass.h"

#include <memory>

// The compiled state of one stage.
struct tDXStageStates
{
    platform::DWORD colorOp, colorArg1, colorArg2;
    platform::DWORD alphaOp, alphaArg1, alphaArg2;
    platform::DWORD address;
    platform::DWORD texCoordIndex; // with its generation flags
    float bumpMatrix[4];           // 00, 01, 10, 11
    float bumpScale, bumpOffset;
    const int* minFilter;
    const int* magFilter;
    const int* mipFilter;
    unsigned flags; // DX_STAGE_...
};

enum : unsigned
{
    DX_STAGE_TEXTURED = 0x1,
    DX_STAGE_WORLD_SPACE = 0x2,
    DX_STAGE_CAMERA_POSITION = 0x4,
    DX_STAGE_PROJECTIVE = 0x8,
};

class cShaderPassDX : public cShaderPass
{
    QB_POOLED_CLASS()

public:
    static cShaderPassDX* Create() { return new cShaderPassDX; }
    static cShaderPass* InstanceShaderPassDX() { return Create(); }

    void Destroy() override { delete this; }
    void SetStates() override;
    void Compile() override;

    // Null before Compile.
    const tDXStageStates* GetStageStates() const { return m_pStages.get(); }
    int GetDiffuseAlpha() const { return m_bDiffuseAlpha; }
    int GetDepthTest() const { return m_nDepthTest; }

private:
    cShaderPassDX() = default;
    // Returns whether the stage leaves the pass taking alpha from the colour generator.
    void CompileStage(int index, tDXStageStates& record, bool& generatorAlpha, int& alphaSources) const;
    void ApplyColorGen() const;
    void ApplyStage(int index, const tDXStageStates& record) const;
    void ApplyBlend() const;

    std::unique_ptr<tDXStageStates[]> m_pStages;
    int m_bDiffuseAlpha = 0;
    int m_nDepthTest = 1; // D3DZB_TRUE; D3DZB_USEW with a w-buffer
};
