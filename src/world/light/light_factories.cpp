// The exported factories of the light classes, the light engine and the appearances.
#include "quorblet/light_factories.h"

#include "quorblet/light_appearance.h"
#include "quorblet/light_engine.h"

#include <new>

namespace
{
// Creates and destroys the light classes, the engine and the appearances for callers that do not
// use new and delete themselves. Each Instance function goes through Make, which returns null when
// memory runs out instead of throwing, so callers must check the result; an exception from a
// constructor would still pass through. The caller owns the object and hands it back to the Delete
// function of the same class, where null is allowed and does nothing.
template <class T> T* Make()
{
    return new (std::nothrow) T;
}
} // namespace

cBaseLight* InstanceCBaseLight()
{
    return Make<cBaseLight>();
}
void DeleteCBaseLight(cBaseLight* light)
{
    delete light;
}
cBaseStaticLight* InstanceCBaseStaticLight()
{
    return Make<cBaseStaticLight>();
}
void DeleteCBaseStaticLight(cBaseStaticLight* light)
{
    delete light;
}
cDirectionalLight* InstanceCDirectionalLight()
{
    return Make<cDirectionalLight>();
}
void DeleteCDirectionalLight(cDirectionalLight* light)
{
    delete light;
}
cPointRadialLight* InstanceCPointRadialLight()
{
    return Make<cPointRadialLight>();
}
void DeleteCPointRadialLight(cPointRadialLight* light)
{
    delete light;
}
cPointSpotLight* InstanceCPointSpotLight()
{
    return Make<cPointSpotLight>();
}
void DeleteCPointSpotLight(cPointSpotLight* light)
{
    delete light;
}
cDynamicLight* InstanceCDynamicLight()
{
    return Make<cDynamicLight>();
}
void DeleteCDynamicLight(cDynamicLight* light)
{
    delete light;
}
cLightEngine* InstanceCLightEngine()
{
    return Make<cLightEngine>();
}
void DeleteCLightEngine(cLightEngine* engine)
{
    delete engine;
}
cLightAppearance* InstanceCLightAppearance()
{
    return Make<cLightAppearance>();
}
void DeleteCLightAppearance(cLightAppearance* appearance)
{
    delete appearance;
}
