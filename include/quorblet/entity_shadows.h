// cEntityShadows: what entities ask of the shadow maps each frame: a shadow slot for a box, the
// maps assigned from it with their cameras and render targets, the mode models draw themselves
// into a map with, and the second pass that projects the maps. The shadow-map owner installs it
// with SetEntityShadows; without one, entities cast no shadow-map shadows.
#pragma once

#include "quorblet/box.h"

class cObjEntity;
class cRenderCamera;
class cRenderTarget;

class cEntityShadows
{
public:
    virtual ~cEntityShadows() = default;

    // The first shadow slot assigned to the box this frame, or -1.
    virtual int GetShadowsOnBound(const tAABB& box) = 0;
    // The number of shadow maps assigned from the slot.
    virtual int GetShadowCount(int slot) = 0;
    // Aims the camera at map index of the slot.
    virtual void SetShadowDrawCamera(int slot, int index, cRenderCamera& camera) = 0;
    // The render target of map index of the slot; null when it has none.
    virtual const cRenderTarget* GetShadowTarget(int slot, int index) = 0;
    // The model drawing mode that renders into a shadow map.
    virtual int GetShadowDrawMode() = 0;
    virtual void DrawShadowsOnBound(int slot, cObjEntity& entity) = 0;
};

void SetEntityShadows(cEntityShadows* shadows);
// Null when nothing is installed.
cEntityShadows* GetEntityShadows();
// The shadows of the light engine's shadow maps (the process's one instance), for SetEntityShadows.
cEntityShadows* LightEngineEntityShadows();
