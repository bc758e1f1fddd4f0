// Packing description stages into device passes: a stage joins a pass only when the device can
// combine it with the stages already there and the pass's blend agrees with its operation.
#include "quorblet/render.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"

namespace
{
// Capability words: which operations stages can use, and how many stages a pass holds.
constexpr int kFirstOperationWord = 31;
constexpr int kMaxStagesWord = 42;

bool IsBump(int op)
{
    return op == SHADER_ENVBUMP || op == SHADER_LUMENVBUMP;
}

bool DeviceCanCombine(int op)
{
    return render && op >= 0 && op < SHADER_OPERATION_COUNT &&
           render->GetCapability().word[kFirstOperationWord + op];
}

int MaxStages()
{
    return render ? render->GetCapability().word[kMaxStagesWord] : 1;
}
} // namespace

int cShaderPass::AddInterfaceStage(const cShaderInterfaceStage& description)
{
    const int op = description.operation;
    const int k = GetNumStages();
    const bool colorGen = description.colorGen != nullptr;
    if (op != SHADER_REPLACE && !IsBump(op) && m_pBlend && m_pBlend->GetOperation() != op) return 0;
    if (k > 0 && !DeviceCanCombine(op)) return 0;
    if (k > 0 && op == SHADER_ALPHABLEND && (colorGen || m_pColorGen)) return 0;
    if (IsBump(op) && k + 1 > MaxStages()) return 0;
    if (colorGen && k > 0) return 0;
    if (k >= MaxStages()) return 0;

    if (k == 0 && op != SHADER_REPLACE && !IsBump(op) && !m_pBlend)
        SetBlend(static_cast<_tRenderOperation>(op));
    if (k == 0 && colorGen) SetInterfaceColorGen(*description.colorGen);

    cShaderStage* stage = cShaderStage::Create();
    if (description.texture) stage->SetInterfaceTexture(*description.texture);
    for (const cShaderInterfaceTextureDeformation& deformation : description.deformations)
        stage->AddInterfaceTextureDeformation(deformation);
    stage->SetOperation(IsBump(op) || k > 0 ? op : SHADER_REPLACE);
    stage->SetMappingSource(description.mappingSource);
    stage->SetFlags(stage->GetFlags() | description.flags);
    AddStage(stage);
    return 1;
}
