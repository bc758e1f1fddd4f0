// The script functions of the single geometric particle ("G...") and of the breaking system
// ("BS..."): in create mode each writes the effect being built when it is of its class; in
// property-tree mode each writes its values text.
#include "quorblet/fx_breaking.h"
#include "fx/fx_g.h"
#include "fx/fx_script_call.h"

namespace
{
// Ties the type cFXG to its class id in one place, so no function below can pair the setter with
// the id of another class. Set is a template parameter, which lets each lambda be passed on with
// its own type.
template <class Set> int GFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXG>(state, CLASSID_CFXG, property, kinds, set);
}

// The same pairing for cFXBS. A "BS" function must go through this wrapper and a "G" function
// through GFunction, since the id decides which effects the setter may touch.
template <class Set> int BsFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXBS>(state, CLASSID_CFXBS, property, kinds, set);
}

// For properties held as key arrays. The member pointer says which array of the effect to fill, so
// the callers differ only in name, row letters and member and need no setter of their own.
int GKeys(lua_State* state, const char* property, const char* rowKinds, cKeyArrayEx cFXG::*keys)
{
    return EffectKeys(state, CLASSID_CFXG, property, rowKinds, keys);
}

// Goes through SetModelName instead of writing a field, so whatever the effect does on a change of
// model stays in its own class.
int ScriptGModel(lua_State* s)
{
    return GFunction(s, "GModel", "s",
                     [](cFXG& fx, const cFxScriptCall& call) { fx.SetModelName(call.Text(1)); });
}

// VectorArgument takes the index of the first component and reads three in a row, here arguments 1
// to 3, which the three letters match.
int ScriptGGForce(lua_State* s)
{
    return GFunction(s, "GGForce", "fff",
                     [](cFXG& fx, const cFxScriptCall& call) { fx.m_vGravity = VectorArgument(call, 1); });
}

int ScriptGFriction(lua_State* s)
{
    return GFunction(s, "GFriction", "if",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_nFrictionType = call.Integer(1);
                         fx.m_fFriction = call.Number(2);
                     });
}

// The spelling of the name is the one scripts and the property tree use. It appears here and in
// the table below, and both must be changed together.
int ScriptGColision(lua_State* s)
{
    return GFunction(s, "GColision", "iff",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_nColision = call.Integer(1);
                         fx.m_fColisionK = call.Number(2);
                         fx.m_fColisionJitter = call.Number(3);
                     });
}

// A size key has four numbers. The letters describe the layout of a row and must change along with
// the meaning of the keys in m_size.
int ScriptGSize(lua_State* s)
{
    return GKeys(s, "GSize", "ffff", &cFXG::m_size);
}

// A colour key is one number longer than a size or rotation key, so the row letters cannot be
// shared between them.
int ScriptGColor(lua_State* s)
{
    return GKeys(s, "GColor", "fffff", &cFXG::m_color);
}

int ScriptGRotAdd(lua_State* s)
{
    return GKeys(s, "GRotAdd", "ffff", &cFXG::m_rotAdd);
}

// Kept apart from the keys, so a script may set the loop before or after GSize; neither call
// overwrites what the other stored.
int ScriptGSizeLoop(lua_State* s)
{
    return GFunction(s, "GSizeLoop", "i",
                     [](cFXG& fx, const cFxScriptCall& call) { fx.m_bSizeLoop = call.Integer(1); });
}

int ScriptGColorLoop(lua_State* s)
{
    return GFunction(s, "GColorLoop", "i",
                     [](cFXG& fx, const cFxScriptCall& call) { fx.m_bColorLoop = call.Integer(1); });
}

int ScriptGLighting(lua_State* s)
{
    return GFunction(s, "GLighting", "i",
                     [](cFXG& fx, const cFxScriptCall& call) { fx.m_nLighting = call.Integer(1); });
}

// Arguments are the angle, then the lowest and the highest speed. They are stored as given, so the
// order of the two speeds is up to the script.
int ScriptGVelCone(lua_State* s)
{
    return GFunction(s, "GVelCone", "fff",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_fConeAngle = call.Number(1);
                         fx.m_fSpeedMin = call.Number(2);
                         fx.m_fSpeedMax = call.Number(3);
                     });
}

// All three values belong to the spin: its range, the factor by which it depends on velocity, and
// its friction.
int ScriptGAVel(lua_State* s)
{
    return GFunction(s, "GAVel", "fff",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_fSpinRange = call.Number(1);
                         fx.m_fSpinVelFactor = call.Number(2);
                         fx.m_fSpinFriction = call.Number(3);
                     });
}

// Stores a plain pair of limits, unlike GSize, which fills a key array. The two settings go to
// different members and do not replace each other.
int ScriptGScale(lua_State* s)
{
    return GFunction(s, "GScale", "ff",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_fScaleMin = call.Number(1);
                         fx.m_fScaleMax = call.Number(2);
                     });
}

// Two independent switches. The second sets m_bRotAdd and leaves the keys filled by GRotAdd as
// they are.
int ScriptGRotation(lua_State* s)
{
    return GFunction(s, "GRotation", "ii",
                     [](cFXG& fx, const cFxScriptCall& call)
                     {
                         fx.m_bRandomRotation = call.Integer(1);
                         fx.m_bRotAdd = call.Integer(2);
                     });
}

// The integer type comes first, then the force and the radius. The numbers are stored whatever the
// type is, so changing the type alone in a script keeps them valid.
int ScriptBSPush(lua_State* s)
{
    return BsFunction(s, "BSPush", "iff",
                      [](cFXBS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nPushType = call.Integer(1);
                          fx.m_fPushForce = call.Number(2);
                          fx.m_fPushRadius = call.Number(3);
                      });
}

int ScriptBSUMass(lua_State* s)
{
    return BsFunction(s, "BSUMass", "f",
                      [](cFXBS& fx, const cFxScriptCall& call) { fx.m_fUnitMass = call.Number(1); });
}

int ScriptBSFadeTime(lua_State* s)
{
    return BsFunction(s, "BSFadeTime", "f",
                      [](cFXBS& fx, const cFxScriptCall& call) { fx.m_fFadeTime = call.Number(1); });
}

// A single number stored as the spawn jitter; it is not combined with an earlier value, so the
// last call in the script counts.
int ScriptBSSpawn(lua_State* s)
{
    return BsFunction(s, "BSSpawn", "f",
                      [](cFXBS& fx, const cFxScriptCall& call) { fx.m_fSpawnJitter = call.Number(1); });
}

// Has the same arguments and field names as GFriction, yet needs its own function because cFXBS is
// reached through a different type and class id.
int ScriptBSFriction(lua_State* s)
{
    return BsFunction(s, "BSFriction", "if",
                      [](cFXBS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nFrictionType = call.Integer(1);
                          fx.m_fFriction = call.Number(2);
                      });
}

// Reads an integer and two numbers in the order of GColision, so scripts can use the same argument
// list for both kinds of effect.
int ScriptBSColision(lua_State* s)
{
    return BsFunction(s, "BSColision", "iff",
                      [](cFXBS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nColision = call.Integer(1);
                          fx.m_fColisionK = call.Number(2);
                          fx.m_fColisionJitter = call.Number(3);
                      });
}

int ScriptBSLighting(lua_State* s)
{
    return BsFunction(s, "BSLighting", "i",
                      [](cFXBS& fx, const cFxScriptCall& call) { fx.m_nLighting = call.Integer(1); });
}

// Pairs a script name with its handler. The handler is a plain function pointer of the form Lua
// calls, so it cannot carry state of its own and gets everything from the Lua state.
struct tGeometricFunction
{
    const char* name;
    int (*function)(lua_State*);
};

// Built at compile time, so it needs no set-up before registration. The order of rows does not
// matter, but the names must be distinct and should equal the property text inside the handler,
// because one is called by scripts and the other is looked up in the tree.
constexpr tGeometricFunction kGeometricFunctions[] = {
    {"GModel", ScriptGModel},         {"GGForce", ScriptGGForce},       {"GFriction", ScriptGFriction},
    {"GColision", ScriptGColision},   {"GSize", ScriptGSize},           {"GColor", ScriptGColor},
    {"GSizeLoop", ScriptGSizeLoop},   {"GColorLoop", ScriptGColorLoop}, {"GLighting", ScriptGLighting},
    {"GRotAdd", ScriptGRotAdd},       {"GVelCone", ScriptGVelCone},     {"GAVel", ScriptGAVel},
    {"GScale", ScriptGScale},         {"GRotation", ScriptGRotation},   {"BSPush", ScriptBSPush},
    {"BSUMass", ScriptBSUMass},       {"BSFadeTime", ScriptBSFadeTime}, {"BSSpawn", ScriptBSSpawn},
    {"BSFriction", ScriptBSFriction}, {"BSColision", ScriptBSColision}, {"BSLighting", ScriptBSLighting},
};
} // namespace

// Adding a geometric function takes a handler and a row in the table; this loop then registers it
// without further change.
void RegisterFxGeometricFunctions(lua_State* state, cFXManager* manager)
{
    for (const tGeometricFunction& entry : kGeometricFunctions)
        RegisterFxFunction(state, manager, entry.name, entry.function);
}
