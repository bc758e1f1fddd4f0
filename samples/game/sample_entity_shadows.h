// Entity shadows through the light engine's shadow maps: the console command "entityshadows 1"
// installs the light engine as the entities' shadow maps with its render-into-shadow shader, so
// lit entities near the camera cast shadow-map shadows when the render config's shadow type is 2
// or 3 ("r_shadow 2; r_apply"); "entityshadows 0" takes them away. Off by default.
#pragma once

#include <string>

class cObjEntity;

// Writes the maps' fade texture and registers the command once the level is loaded; the caster
// is the entity the switch makes cast.
void SampleEntityShadowsStart(const std::string& dataFolder, cObjEntity* caster);
// Removes the command and the shadows; before the level goes.
void SampleEntityShadowsStop();
