// The geometric particle system's script functions ("GS..."): in create mode each writes the
// effect being built when it is a geometric particle system; in property-tree mode each writes its
// values text; the model list also precaches its models with the effect's definition.
#include "fx/fx_gs.h"
#include "fx/fx_script_call.h"

#include "quorblet/model_manager.h"

#include <algorithm>
#include <string>

namespace
{
// Fixes the class id and the effect type together for the functions below. The kinds text is only
// needed while the call runs, which lets GSModels pass one built on the spot.
template <class Set> int GsFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXGS>(state, CLASSID_CFXGS, property, kinds, set);
}

// Fills one of the system's key arrays, chosen by the member pointer. The number of letters is the
// number of values in one key, which ranges from two to five below.
int GsKeys(lua_State* state, const char* property, const char* rowKinds, cKeyArrayEx cFXGS::*keys)
{
    return EffectKeys(state, CLASSID_CFXGS, property, rowKinds, keys);
}

// Sets or clears one bit and leaves the others alone; a nonzero value, including a negative one,
// counts as on. With flags 5 and flag 4, on = 0 gives 5 & ~4 = 1, and on = 1 then gives 5 again.
void SetFlag(cFXGS& fx, uint32_t flag, int on)
{
    fx.m_nFlags = on ? (fx.m_nFlags | flag) : (fx.m_nFlags & ~flag);
}

// Limits the particle count to the range from 1 to MOST_PARTICLES: a script value of 0 or -10
// becomes 1, and one above the upper limit becomes that limit. Later code therefore never gets an
// empty or negative count from this call.
int ScriptGsParticles(lua_State* s)
{
    return GsFunction(s, "GSParticles", "i",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      { fx.m_nMaxParticles = std::clamp(call.Integer(1), 1, cFXGS::MOST_PARTICLES); });
}

// Takes a list of variable length, so both the loops and the kinds text depend on the number of
// arguments. Load mode precaches the names; create mode hands them to the effect.
int ScriptGsModels(lua_State* s)
{
    const cFxScriptCall call(s);
    const int count = call.Count();
    // Precaching belongs to load mode so that the models are requested when the effect is defined,
    // not when one is created. The manager pointer may be null, in which case this step is
    // skipped, and empty names are passed over.
    if (call.Mode() == FX_MODE_LOAD && modelManager)
        for (int i = 1; i <= count; ++i)
            if (call.Text(i)[0]) modelManager->Precache(call.Text(i));
    // One letter per argument: three models give "sss". The temporary string lives until the end
    // of the full statement, so the pointer from c_str() stays valid for the whole GsFunction call
    // but must not be kept after it.
    return GsFunction(s, "GSModels", std::string(size_t(count), 's').c_str(),
                      [count](cFXGS& fx, const cFxScriptCall& c)
                      {
                          // Holds borrowed pointers to the script's texts, not copies, and is
                          // sized for the most names accepted in one call.
                          const char* names[cFXGS::MAX_MODELS * 4];
                          int n = 0;
                          // Stops at the end of the arguments or when the array is full, whichever
                          // comes first; surplus names are ignored. Here i counts script arguments
                          // from 1 and n counts slots from 0. Empty names are kept, so the
                          // position of a name in the list is preserved.
                          for (int i = 1; i <= count && n < cFXGS::MAX_MODELS * 4; ++i)
                              names[n++] = c.Text(i);
                          // The entries from n onward are uninitialised, so the count has to
                          // travel with the array. A call without arguments passes n = 0.
                          fx.SetModelNames(names, n);
                      });
}

// Hands the text to the effect's own setter; unlike the model names, it is not touched in load
// mode.
int ScriptGsAnimation(lua_State* s)
{
    return GsFunction(s, "GSAnimation", "s",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.SetAnimation(call.Text(1)); });
}

int ScriptGsGForce(lua_State* s)
{
    return GsFunction(s, "GSGForce", "fff",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_vGravity = VectorArgument(call, 1); });
}

int ScriptGsWindScale(lua_State* s)
{
    return GsFunction(s, "GSWindScale", "f",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_fWindScale = call.Number(1); });
}

int ScriptGsFriction(lua_State* s)
{
    return GsFunction(s, "GSFriction", "if",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nFrictionType = call.Integer(1);
                          fx.m_fFriction = call.Number(2);
                      });
}

int ScriptGsColision(lua_State* s)
{
    return GsFunction(s, "GSColision", "iff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nColision = call.Integer(1);
                          fx.m_fColisionK = call.Number(2);
                          fx.m_fColisionJitter = call.Number(3);
                      });
}

// Four numbers per key, the same row layout as GSize, but written to the array of the particle
// system.
int ScriptGsSize(lua_State* s)
{
    return GsKeys(s, "GSSize", "ffff", &cFXGS::m_size);
}

// The loop is a bit in m_nFlags here, whereas the single particle has a separate member for it.
// Writing m_nFlags directly would wipe out the colour loop and duplicate settings.
int ScriptGsSizeLoop(lua_State* s)
{
    return GsFunction(s, "GSSizeLoop", "i",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      { SetFlag(fx, GS_SIZE_LOOP, call.Integer(1)); });
}

int ScriptGsColor(lua_State* s)
{
    return GsKeys(s, "GSColor", "fffff", &cFXGS::m_color);
}

// Uses its own bit, so size and colour can loop independently and the two calls may come in either
// order.
int ScriptGsColorLoop(lua_State* s)
{
    return GsFunction(s, "GSColorLoop", "i",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      { SetFlag(fx, GS_COLOUR_LOOP, call.Integer(1)); });
}

// One fixed colour of four parts, stored apart from the keys of GSColor; argument i + 1 goes to
// part i.
int ScriptGsBaseColor(lua_State* s)
{
    return GsFunction(s, "GSBaseColor", "ffff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          for (int i = 0; i < 4; ++i)
                              fx.m_fBaseColor[i] = call.Number(i + 1);
                      });
}

int ScriptGsLighting(lua_State* s)
{
    return GsFunction(s, "GSLighting", "i",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_nLighting = call.Integer(1); });
}

int ScriptGsShdParam(lua_State* s)
{
    return GsKeys(s, "GSShdParam", "ff", &cFXGS::m_shdParam);
}

// The two arguments go to different places: the first is stored as a number in m_nGenerator, the
// second only switches the GS_NO_DUPLICATES bit. Passing 0 as the second argument clears that bit
// again.
int ScriptGsGenerator(lua_State* s)
{
    return GsFunction(s, "GSGenerator", "ii",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nGenerator = call.Integer(1);
                          SetFlag(fx, GS_NO_DUPLICATES, call.Integer(2));
                      });
}

// Lowest and highest burst count as integers, then the time as a number. The values are stored
// unchecked, so the script has to give the lower count first.
int ScriptGsBurst(lua_State* s)
{
    return GsFunction(s, "GSBurst", "iif",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_nBurstMin = call.Integer(1);
                          fx.m_nBurstMax = call.Integer(2);
                          fx.m_fBurstTime = call.Number(3);
                      });
}

int ScriptGsDebit(lua_State* s)
{
    return GsKeys(s, "GSDebit", "ff", &cFXGS::m_debit);
}

// Three numbers per key, one more than GSDebit, so rows cannot be copied from one property to the
// other.
int ScriptGsLife(lua_State* s)
{
    return GsKeys(s, "GSLife", "fff", &cFXGS::m_life);
}

int ScriptGsShapeType(lua_State* s)
{
    return GsFunction(s, "GSShapeType", "i",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_nShapeType = call.Integer(1); });
}

// The box is stored whatever GSShapeType has selected, so the type and its dimensions can be given
// in either order.
int ScriptGsShapeBox(lua_State* s)
{
    return GsFunction(s, "GSShapeBox", "fff",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_vShapeBox = VectorArgument(call, 1); });
}

int ScriptGsShapeSphere(lua_State* s)
{
    return GsFunction(s, "GSShapeSphere", "ff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_fHotSpot = call.Number(1);
                          fx.m_fFallOff = call.Number(2);
                      });
}

int ScriptGsVelType(lua_State* s)
{
    return GsFunction(s, "GSVelType", "i",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_nVelType = call.Integer(1); });
}

// Six numbers form two vectors: arguments 1 to 3 are the box and 4 to 6 the jitter. The second
// start index is 4 because a vector uses up three arguments.
int ScriptGsVelBox(lua_State* s)
{
    return GsFunction(s, "GSVelBox", "ffffff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_vVelBox = VectorArgument(call, 1);
                          fx.m_vVelJitter = VectorArgument(call, 4);
                      });
}

// Has one argument more than GVelCone: after the angle and the two speeds comes an offset.
int ScriptGsVelCone(lua_State* s)
{
    return GsFunction(s, "GSVelCone", "ffff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_fConeAngle = call.Number(1);
                          fx.m_fConeSpeedMin = call.Number(2);
                          fx.m_fConeSpeedMax = call.Number(3);
                          fx.m_fConeOffset = call.Number(4);
                      });
}

int ScriptGsVelMul(lua_State* s)
{
    return GsKeys(s, "GSVelMul", "ff", &cFXGS::m_velMul);
}

// A single factor for the whole system, in contrast to GSVelMul, which fills a key array.
int ScriptGsVelInherit(lua_State* s)
{
    return GsFunction(s, "GSVelInherit", "f",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_fVelInherit = call.Number(1); });
}

int ScriptGsAVel(lua_State* s)
{
    return GsFunction(s, "GSAVel", "fff",
                      [](cFXGS& fx, const cFxScriptCall& call)
                      {
                          fx.m_fAVelRange = call.Number(1);
                          fx.m_fAVelFactor = call.Number(2);
                          fx.m_fAVelFriction = call.Number(3);
                      });
}

// A key array with three numbers per row here, while GScale of the single particle takes just a
// lowest and a highest value. The two argument lists are not interchangeable.
int ScriptGsScale(lua_State* s)
{
    return GsKeys(s, "GSScale", "fff", &cFXGS::m_scale);
}

// Takes one integer, where GRotation takes two switches, so a script line cannot be carried over
// unchanged.
int ScriptGsRotation(lua_State* s)
{
    return GsFunction(s, "GSRotation", "i",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_nRotation = call.Integer(1); });
}

int ScriptGsSpace(lua_State* s)
{
    return GsFunction(s, "GSSpace", "i",
                      [](cFXGS& fx, const cFxScriptCall& call) { fx.m_nSpace = call.Integer(1); });
}

// One row of the table below: the name scripts call and the handler behind it. The name points to
// a string literal, which lasts for the whole program.
struct tGsFunction
{
    const char* name;
    int (*function)(lua_State*);
};

// Decides which handlers scripts can reach. A handler written above but missing from this list
// would compile and still be unknown to scripts, so a new property needs a row here as well.
constexpr tGsFunction kGsFunctions[] = {
    {"GSParticles", ScriptGsParticles},
    {"GSModels", ScriptGsModels},
    {"GSAnimation", ScriptGsAnimation},
    {"GSGForce", ScriptGsGForce},
    {"GSWindScale", ScriptGsWindScale},
    {"GSFriction", ScriptGsFriction},
    {"GSColision", ScriptGsColision},
    {"GSSize", ScriptGsSize},
    {"GSSizeLoop", ScriptGsSizeLoop},
    {"GSColor", ScriptGsColor},
    {"GSColorLoop", ScriptGsColorLoop},
    {"GSBaseColor", ScriptGsBaseColor},
    {"GSLighting", ScriptGsLighting},
    {"GSShdParam", ScriptGsShdParam},
    {"GSGenerator", ScriptGsGenerator},
    {"GSBurst", ScriptGsBurst},
    {"GSDebit", ScriptGsDebit},
    {"GSLife", ScriptGsLife},
    {"GSShapeType", ScriptGsShapeType},
    {"GSShapeBox", ScriptGsShapeBox},
    {"GSShapeSphere", ScriptGsShapeSphere},
    {"GSVelType", ScriptGsVelType},
    {"GSVelBox", ScriptGsVelBox},
    {"GSVelCone", ScriptGsVelCone},
    {"GSVelMul", ScriptGsVelMul},
    {"GSVelInherit", ScriptGsVelInherit},
    {"GSAVel", ScriptGsAVel},
    {"GSScale", ScriptGsScale},
    {"GSRotation", ScriptGsRotation},
    {"GSSpace", ScriptGsSpace},
};
} // namespace

// Walks the table once and binds every row to the same manager, so all of these handlers work on
// one shared current effect.
void RegisterFxGsFunctions(lua_State* state, cFXManager* manager)
{
    for (const tGsFunction& entry : kGsFunctions)
        RegisterFxFunction(state, manager, entry.name, entry.function);
}
