// What effects ask of entities: whether particles bounce off one a ray hit.
#pragma once

class cObjEntity;

// Those without a model and brush models stop particles; other models let them through.
int EntityStopsParticles(cObjEntity* entity);
