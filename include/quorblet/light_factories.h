// The exported factories of the light classes: each Instance function makes a default object
// (null when memory runs out), each Delete function destroys one (null is ignored).
#pragma once

#include "quorblet/light_dynamic.h"
#include "quorblet/light_kinds.h"

class cLightEngine;

cBaseLight* InstanceCBaseLight();
void DeleteCBaseLight(cBaseLight* light);
cBaseStaticLight* InstanceCBaseStaticLight();
void DeleteCBaseStaticLight(cBaseStaticLight* light);
cDirectionalLight* InstanceCDirectionalLight();
void DeleteCDirectionalLight(cDirectionalLight* light);
cPointRadialLight* InstanceCPointRadialLight();
void DeleteCPointRadialLight(cPointRadialLight* light);
cPointSpotLight* InstanceCPointSpotLight();
void DeleteCPointSpotLight(cPointSpotLight* light);
cDynamicLight* InstanceCDynamicLight();
void DeleteCDynamicLight(cDynamicLight* light);
cLightEngine* InstanceCLightEngine();
void DeleteCLightEngine(cLightEngine* engine);
