// The sample's lamp entity ("sample_lamp"): each frame it is seen it places an orange spot
// light shining straight down from its position, which the level draws onto the surfaces below.
// Its box covers the light's reach, so it is drawn whenever its light may be.
#pragma once

#include "quorblet/obj_entity.h"

class cSampleLamp : public cObjEntity
{
public:
    static constexpr float kRadius = 4.0f;

    const cEntityReplicator* GetReplicator() const override { return &s_record; }
    void SetPos(const tVect3& position) override;
    void PrecacheDynamicLight() override;
    void DrawDynamicLight() override;

    // Registers the class once, so that level entity lines and saved games can make lamps.
    static void Register();

private:
    static cObjEntity* Create() { return new cSampleLamp; }
    static cEntityReplicator s_record;

    int m_light = -1;
};
