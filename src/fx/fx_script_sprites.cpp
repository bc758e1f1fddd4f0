// The script functions of the line sprite ("L..."), sparks ("SPARKS..."), pools ("POOL...") and
// trails ("FXTRAIL..."): in create mode each writes the effect being built when it is of its
// class; in property-tree mode each writes its values text; the shader functions also load and
// release their shader with the effect's definition.
#include "fx/fx_l.h"
#include "fx/fx_pool.h"
#include "fx/fx_script_call.h"
#include "fx/fx_sparks.h"
#include "fx/fx_trail.h"

#include <algorithm>

namespace
{
template <class Set> int LFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    // Each of these four wrappers ties a class to its id in one place, so the functions below
    // can't pair the setter of one class with the id of another.
    return EffectFunction<cFXL>(state, CLASSID_CFXL, property, kinds, set);
}

template <class Set> int SparksFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXSparks>(state, CLASSID_CFXSPARKS, property, kinds, set);
}

template <class Set> int PoolFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXPool>(state, CLASSID_CFXPOOL, property, kinds, set);
}

template <class Set> int TrailFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    return EffectFunction<cFXTrail>(state, CLASSID_CFXTRAIL, property, kinds, set);
}

int ScriptLLength(lua_State* s)
{
    return LFunction(s, "LLength", "ff",
                     [](cFXL& fx, const cFxScriptCall& call)
                     {
                         // The kinds text fixes two floats, lower bound first. They are stored as
                         // given, without being put in order here.
                         fx.m_fLengthMin = call.Number(1);
                         fx.m_fLengthMax = call.Number(2);
                     });
}

int ScriptLSize(lua_State* s)
{
    return LFunction(s, "LSize", "ff",
                     [](cFXL& fx, const cFxScriptCall& call)
                     {
                         // The two sizes keep their own members and their argument order; neither
                         // is derived from the other.
                         fx.m_fSize1 = call.Number(1);
                         fx.m_fSize2 = call.Number(2);
                     });
}

int ScriptLScale(lua_State* s)
{
    return LFunction(s, "LScale", "ff",
                     [](cFXL& fx, const cFxScriptCall& call)
                     {
                         fx.m_fScaleMin = call.Number(1);
                         fx.m_fScaleMax = call.Number(2);
                     });
}

int ScriptLColor(lua_State* s)
{
    // A keyed property names its array by pointer to member and needs no setter, so it goes
    // straight to EffectKeys and must give the class id itself.
    return EffectKeys(s, CLASSID_CFXL, "LColor", "fffff", &cFXL::m_color);
}

int ScriptLColorLoop(lua_State* s)
{
    // The integer is passed on without a mask, so it is not reduced to 0 or 1 at this point.
    return LFunction(s, "LColorLoop", "i",
                     [](cFXL& fx, const cFxScriptCall& call) { fx.m_bColorLoop = call.Integer(1); });
}

int ScriptLShader(lua_State* s)
{
    // Called before the effect is touched and outside the setter, so it happens on every call,
    // whether or not a line sprite is being written. Its argument number must be the one the
    // setter reads the name from.
    FollowShaderLoading(cFxScriptCall(s), cFxScriptCall(s).Text(1));
    return LFunction(s, "LShader", "s",
                     [](cFXL& fx, const cFxScriptCall& call) { fx.SetShaderName(call.Text(1)); });
}

int ScriptLAnimation(lua_State* s)
{
    return LFunction(s, "LAnimation", "ii",
                     [](cFXL& fx, const cFxScriptCall& call)
                     {
                         // The two switches are independent arguments: 0, 1 leaves looping off and
                         // turns the seconds switch on.
                         fx.m_bAnimLoop = call.Integer(1);
                         fx.m_bAnimSeconds = call.Integer(2);
                     });
}

int ScriptLRect(lua_State* s)
{
    // The rows have five numbers, like those of LColor, but go into a different array; only the
    // pointer to member and the property name tell the two calls apart.
    return EffectKeys(s, CLASSID_CFXL, "LRect", "fffff", &cFXL::m_rect);
}

int ScriptSparksInit(lua_State* s)
{
    return SparksFunction(s, "SPARKSInit", "iif",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // Stored without a limit here. cFXSparks::Init later brings it
                              // between 1 and the share of MOST_TAIL_POINTS that the tail length
                              // allows.
                              fx.m_nMaxSparks = call.Integer(1);
                              // Only the upper bound is applied at once. Zero or a negative number
                              // passes through and becomes 1 in cFXSparks::Init, which must
                              // therefore run before the arrays are used.
                              fx.m_nMaxNodes = std::min(call.Integer(2), cFXSparks::MOST_TAIL_NODES);
                              fx.m_fTailStep = call.Number(3);
                          });
}

int ScriptSparksShader(lua_State* s)
{
    // The shader is dealt with first; the setter below stores only a name, which cFXSparks::Init
    // later turns into an index.
    FollowShaderLoading(cFxScriptCall(s), cFxScriptCall(s).Text(1));
    return SparksFunction(s, "SPARKSShader", "s",
                          [](cFXSparks& fx, const cFxScriptCall& call) { fx.SetShaderName(call.Text(1)); });
}

int ScriptSparksGForce(lua_State* s)
{
    // The vector is not a plain acceleration: cFXSparks::UpdateParticle draws the velocity towards
    // it, so it is also the velocity that a long-lived spark settles at.
    return SparksFunction(s, "SPARKSGForce", "fff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          { fx.m_vGravity = VectorArgument(call, 1); });
}

int ScriptSparksDebit(lua_State* s)
{
    return SparksFunction(s, "SPARKSDebit", "ff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // The rate is in sparks per second: cFXSparks::Generate multiplies
                              // it by the time since the last emission. The jitter is scaled by
                              // FxUniform() and added to the rate.
                              fx.m_fDebit = call.Number(1);
                              fx.m_fDebitJitter = call.Number(2);
                          });
}

int ScriptSparksBurst(lua_State* s)
{
    return SparksFunction(s, "SPARKSBurst", "ii",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // cFXSparks::Update adds the remainder of a random number divided by
                              // the jitter, so the jitter itself is never reached: 10 and 5 give
                              // at most 14 sparks.
                              fx.m_nBurst = call.Integer(1);
                              fx.m_nBurstJitter = call.Integer(2);
                          });
}

int ScriptSparksSpawnPos(lua_State* s)
{
    // Each component is the full width of the spawn box, since cFXSparks::SpawnParticle halves it:
    // 2 asks for offsets from -1 to 1.
    return SparksFunction(s, "SPARKSSpawnPos", "fff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          { fx.m_vPosJitter = VectorArgument(call, 1); });
}

int ScriptSparksSpawnVel(lua_State* s)
{
    return SparksFunction(s, "SPARKSSpawnVel", "ffffff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // Arguments 1 to 3 are the velocity and 4 to 6 its jitter. Unlike
                              // the position jitter this one isn't halved, so 2 spreads the
                              // component by 2 to either side. Both turn with the emitter.
                              fx.m_vVel = VectorArgument(call, 1);
                              fx.m_vVelJitter = VectorArgument(call, 4);
                          });
}

int ScriptSparksSpawnSize(lua_State* s)
{
    return SparksFunction(s, "SPARKSSpawnSize", "ff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // The jitter is added to the size through FxUniform() and not
                              // through the two-sided spread that positions, velocities and
                              // colours use.
                              fx.m_fSize = call.Number(1);
                              fx.m_fSizeJitter = call.Number(2);
                          });
}

int ScriptSparksSpawnLife(lua_State* s)
{
    return SparksFunction(s, "SPARKSSpawnLife", "ff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // A spark stands still for the last nodes times tail step seconds of
                              // its life. With 8 nodes and a step of 0.0625 that is 0.5, so a life
                              // of 0.5 or less gives a spark that never travels.
                              fx.m_fSparkLife = call.Number(1);
                              fx.m_fSparkLifeJitter = call.Number(2);
                          });
}

int ScriptSparksSpawnColor(lua_State* s)
{
    return SparksFunction(s, "SPARKSSpawnColor", "ffffffff",
                          [](cFXSparks& fx, const cFxScriptCall& call)
                          {
                              // Colour and jitter are two groups of four, not alternating pairs:
                              // for c = 2 the loop reads arguments 3 and 7.
                              for (int c = 0; c < 4; ++c)
                              {
                                  fx.m_fColor[c] = call.Number(1 + c);
                                  fx.m_fColorJitter[c] = call.Number(5 + c);
                              }
                          });
}

int ScriptPoolGrow(lua_State* s)
{
    // A single float, stored as given; a script that wants both growth and fading has to call
    // POOLGrow and POOLFade separately.
    return PoolFunction(s, "POOLGrow", "f",
                        [](cFXPool& fx, const cFxScriptCall& call) { fx.m_fGrow = call.Number(1); });
}

int ScriptPoolFade(lua_State* s)
{
    return PoolFunction(s, "POOLFade", "f",
                        [](cFXPool& fx, const cFxScriptCall& call) { fx.m_fFade = call.Number(1); });
}

int ScriptPoolSize(lua_State* s)
{
    return PoolFunction(s, "POOLSize", "ff",
                        [](cFXPool& fx, const cFxScriptCall& call)
                        {
                            // Lower bound first, as in LLength and LScale.
                            fx.m_fSizeMin = call.Number(1);
                            fx.m_fSizeMax = call.Number(2);
                        });
}

int ScriptPoolRotation(lua_State* s)
{
    return PoolFunction(s, "POOLRotation", "i",
                        [](cFXPool& fx, const cFxScriptCall& call)
                        { fx.m_bRandomRotation = call.Integer(1); });
}

int ScriptPoolLighting(lua_State* s)
{
    // The mode is stored as the integer it arrives as, without a range check or mask here.
    // POOLSplitMode does the same.
    return PoolFunction(s, "POOLLighting", "i",
                        [](cFXPool& fx, const cFxScriptCall& call) { fx.m_nLighting = call.Integer(1); });
}

int ScriptPoolSplitMode(lua_State* s)
{
    return PoolFunction(s, "POOLSplitMode", "i",
                        [](cFXPool& fx, const cFxScriptCall& call) { fx.m_nSplitMode = call.Integer(1); });
}

int ScriptPoolShader(lua_State* s)
{
    // Same order as in LShader: the shader first, then the name for the pool being built.
    FollowShaderLoading(cFxScriptCall(s), cFxScriptCall(s).Text(1));
    return PoolFunction(s, "POOLShader", "s",
                        [](cFXPool& fx, const cFxScriptCall& call) { fx.SetShaderName(call.Text(1)); });
}

int ScriptTrailInit(lua_State* s)
{
    return TrailFunction(s, "FXTRAILInit", "ffi",
                         [](cFXTrail& fx, const cFxScriptCall& call)
                         {
                             // The node count comes last here, while SPARKSInit takes its counts
                             // first; the kinds "ffi" and the argument numbers have to follow that
                             // order.
                             fx.m_fNodeLife = call.Number(1);
                             fx.m_fStep = call.Number(2);
                             fx.m_nMaxNodes = call.Integer(3);
                         });
}

int ScriptTrailDraw(lua_State* s)
{
    // The shader name is the fifth argument here, not the first as in the other shader functions.
    // The same number appears again in the setter, and both must move if an argument is added
    // before it.
    FollowShaderLoading(cFxScriptCall(s), cFxScriptCall(s).Text(5));
    return TrailFunction(s, "FXTRAILDraw", "ffffs",
                         [](cFXTrail& fx, const cFxScriptCall& call)
                         {
                             fx.m_fWidth = call.Number(1);
                             // Arguments 2 to 4 are red, green and blue. The fourth component
                             // isn't a script argument and is fixed at 1 below.
                             for (int c = 0; c < 3; ++c)
                                 fx.m_fColor[c] = call.Number(2 + c);
                             fx.m_fColor[3] = 1.0f;
                             // The trail keeps an index where the other shader functions hand over
                             // a name. The look-up thus happens during this call, after
                             // FollowShaderLoading has had its turn.
                             fx.m_nShader = LoadedShaderIndex(call.Text(5));
                         });
}

struct tSpriteFunction
{
    const char* name;
    int (*function)(lua_State*);
};

// Maps script names to functions for all four classes. Each name is repeated as the property text
// inside its function, so the two have to be changed together; a function without a row is not
// registered.
constexpr tSpriteFunction kSpriteFunctions[] = {
    {"LLength", ScriptLLength},
    {"LSize", ScriptLSize},
    {"LScale", ScriptLScale},
    {"LColor", ScriptLColor},
    {"LColorLoop", ScriptLColorLoop},
    {"LShader", ScriptLShader},
    {"LAnimation", ScriptLAnimation},
    {"LRect", ScriptLRect},
    {"SPARKSInit", ScriptSparksInit},
    {"SPARKSShader", ScriptSparksShader},
    {"SPARKSGForce", ScriptSparksGForce},
    {"SPARKSDebit", ScriptSparksDebit},
    {"SPARKSBurst", ScriptSparksBurst},
    {"SPARKSSpawnPos", ScriptSparksSpawnPos},
    {"SPARKSSpawnVel", ScriptSparksSpawnVel},
    {"SPARKSSpawnSize", ScriptSparksSpawnSize},
    {"SPARKSSpawnLife", ScriptSparksSpawnLife},
    {"SPARKSSpawnColor", ScriptSparksSpawnColor},
    {"POOLGrow", ScriptPoolGrow},
    {"POOLFade", ScriptPoolFade},
    {"POOLSize", ScriptPoolSize},
    {"POOLRotation", ScriptPoolRotation},
    {"POOLLighting", ScriptPoolLighting},
    {"POOLSplitMode", ScriptPoolSplitMode},
    {"POOLShader", ScriptPoolShader},
    {"FXTRAILInit", ScriptTrailInit},
    {"FXTRAILDraw", ScriptTrailDraw},
};
} // namespace

// Registers the whole table with one state and one manager. Adding a script function needs no
// change here, only a new row.
void RegisterFxSpriteFunctions(lua_State* state, cFXManager* manager)
{
    for (const tSpriteFunction& entry : kSpriteFunctions)
        RegisterFxFunction(state, manager, entry.name, entry.function);
}
