// Entity shadows over the light engine's shadow maps: the slot's maps drawn with the game's
// render-into-shadow shader into their shaders' render targets, then laid under the box.
#include "quorblet/entity_shadows.h"

#include "quorblet/light_engine.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
class cLightEngineEntityShadows : public cEntityShadows
{
public:
    int GetShadowsOnBound(const tAABB& box) override
    {
        return lightEngine ? lightEngine->GetShadowsOnBound(box) : -1;
    }
    int GetShadowCount(int slot) override { return lightEngine ? lightEngine->GetNumShadows(slot) : 0; }
    void SetShadowDrawCamera(int slot, int index, cRenderCamera& camera) override
    {
        if (lightEngine) lightEngine->SetShadowDrawCamera(slot, index, camera);
    }
    const cRenderTarget* GetShadowTarget(int slot, int index) override
    {
        if (!lightEngine || !shaderManager) return nullptr;
        const cShader* shader = shaderManager->GetShader(lightEngine->GetShadowShader(slot, index));
        return shader ? shader->GetRenderTarget() : nullptr;
    }
    int GetShadowDrawMode() override { return lightEngine ? lightEngine->GetRenderIntoShadowShader() : -1; }
    void DrawShadowsOnBound(int slot, cObjEntity& entity) override
    {
        if (lightEngine) lightEngine->DrawShadowsOnBound(slot, &entity);
    }
};
} // namespace

cEntityShadows* LightEngineEntityShadows()
{
    static cLightEngineEntityShadows shadows;
    return &shadows;
}
