// The particles' entity rule, as the entity side answers it.
#include "quorblet/entity_particles.h"

#include "quorblet/model.h"
#include "quorblet/obj_entity.h"

int EntityStopsParticles(cObjEntity* entity)
{
    cModel* model = entity ? entity->GetModel() : nullptr;
    return !model || model->GetModelType() == MODEL_TYPE_BSP;
}
