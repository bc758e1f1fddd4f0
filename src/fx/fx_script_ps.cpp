// The particle system's script functions ("PS..."): in create mode each writes the effect being
// built when it is a particle system; in property-tree mode each writes its values text; the
// shader function also loads and releases its shader with the effect's definition.
#include "fx/fx_ps.h"
#include "fx/fx_script_call.h"

#include <cstdio>

namespace
{
// Beyond this a count would only exhaust memory.
constexpr int kMostParticles = 1 << 20;

// Runs set on the particle system being built in create mode, or writes the tree text.
template <class Set> int PsFunction(lua_State* state, const char* property, const char* kinds, Set set)
{
    // The type argument and CLASSID_CFXPS must name the same class, because set receives the
    // effect as a cFXPS. The setters below capture nothing, so all they know comes from the effect
    // and the call they are handed.
    return EffectFunction<cFXPS>(state, CLASSID_CFXPS, property, kinds, set);
}

// A keyed property of the particle system.
int PsKeys(lua_State* state, const char* property, const char* rowKinds, cKeyArrayEx cFXPS::*keys)
{
    // The pointer to member picks the key array, so one helper serves every keyed property of the
    // class. The row kinds hold one letter for each value of a row.
    return EffectKeys(state, CLASSID_CFXPS, property, rowKinds, keys);
}

// Reads three arguments in a row, counted from 1: first = 4 takes arguments 4, 5 and 6. The kinds
// text of the calling function must hold three "f" from that position on.
tVect3 Vector(const cFxScriptCall& call, int first)
{
    return {call.Number(first), call.Number(first + 1), call.Number(first + 2)};
}

// Bit fields keep the low bits of what they are given.
uint32_t Bits(const cFxScriptCall& call, int i, int width)
{
    // The cast to unsigned comes before the mask, so negative arguments are well defined: with
    // width 3, -1 gives 7 and 9 gives 1. The width must stay below 32, since a shift by the full
    // size of the type is undefined.
    return static_cast<uint32_t>(call.Integer(i)) & ((1u << width) - 1u);
}

int ScriptParticles(lua_State* s)
{
    return PsFunction(s, "PSParticles", "i",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Zero and negative counts become 1 and anything above 1048576 becomes
                          // 1048576, so the stored maximum is never empty.
                          const int count = call.Integer(1);
                          fx.m_nMaxParticles =
                              count < 1 ? 1 : (count < kMostParticles ? count : kMostParticles);
                      });
}

int ScriptGForce(lua_State* s)
{
    return PsFunction(s, "PSGForce", "fff",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_vGravity = Vector(call, 1); });
}

int ScriptWindScale(lua_State* s)
{
    return PsFunction(s, "PSWindScale", "f",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_fWindScale = call.Number(1); });
}

int ScriptFriction(lua_State* s)
{
    return PsFunction(s, "PSFriction", "if",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Three bits leave the modes 0 to 7; an argument of 8 wraps round to 0
                          // rather than stopping at 7.
                          fx.m_opt.friction = Bits(call, 1, 3);
                          fx.m_fFriction = call.Number(2);
                      });
}

int ScriptColision(lua_State* s)
{
    return PsFunction(s, "PSColision", "iff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // The mode is cut to three bits, while the two numbers after it are
                          // stored as the script gives them, whatever the mode is.
                          fx.m_opt.collision = Bits(call, 1, 3);
                          fx.m_fColisionK = call.Number(2);
                          fx.m_fColisionJitter = call.Number(3);
                      });
}

int ScriptSizeLoop(lua_State* s)
{
    // One bit is kept, so the switch follows the lowest bit of the argument: 1 and 3 turn it on, 0
    // and 2 turn it off.
    return PsFunction(s, "PSSizeLoop", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.sizeLoop = Bits(call, 1, 1); });
}

int ScriptColorLoop(lua_State* s)
{
    return PsFunction(s, "PSColorLoop", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.colorLoop = Bits(call, 1, 1); });
}

int ScriptColorUse(lua_State* s)
{
    return PsFunction(s, "PSColorUse", "iiiiii",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Arguments other than 0 and 1 carry into the next switches.
                          uint32_t use = 0;
                          // Argument i + 1 lands on bit i, so 1, 0, 1, 0, 0, 0 gives 5. The values
                          // are added, not combined bit by bit: a first argument of 2 alone gives
                          // 2, the same as the second switch being on.
                          for (int i = 0; i < 6; ++i)
                              use += static_cast<uint32_t>(call.Integer(i + 1)) << i;
                          // The mask drops what carries past the sixth switch: six arguments of 2
                          // add up to 126, and 62 is stored. A lone -1 in the first place sets all
                          // six bits.
                          fx.m_nColorUse = use & 63u;
                      });
}

int ScriptBaseColor(lua_State* s)
{
    return PsFunction(s, "PSBaseColor", "ffff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Script arguments count from 1 and the array from 0, hence the offset.
                          // The four floats in the kinds text and the four turns of the loop
                          // belong together.
                          for (int i = 0; i < 4; ++i)
                              fx.m_fBaseColor[i] = call.Number(i + 1);
                      });
}

int ScriptLighting(lua_State* s)
{
    // Two bits leave the values 0 to 3, so an argument of 5 is stored as 1. A further mode would
    // need a wider field and a wider mask together.
    return PsFunction(s, "PSLighting", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.lighting = Bits(call, 1, 2); });
}

int ScriptGenerator(lua_State* s)
{
    return PsFunction(s, "PSGenerator", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.generator = Bits(call, 1, 3); });
}

int ScriptBurst(lua_State* s)
{
    return PsFunction(s, "PSBurst", "iif",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Both bounds go in as given, with no ordering or limit applied at this
                          // point, and the time follows as the third argument.
                          fx.m_nBurstMin = call.Integer(1);
                          fx.m_nBurstMax = call.Integer(2);
                          fx.m_fBurstTime = call.Number(3);
                      });
}

int ScriptShapeType(lua_State* s)
{
    return PsFunction(s, "PSShapeType", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.shapeType = Bits(call, 1, 3); });
}

int ScriptShapeBox(lua_State* s)
{
    return PsFunction(s, "PSShapeBox", "fff",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_vShapeBox = Vector(call, 1); });
}

int ScriptShapeSphere(lua_State* s)
{
    return PsFunction(s, "PSShapeSphere", "ff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // The order of the arguments is part of the script interface: hot spot
                          // first, then fall-off. Swapping the two lines' indices would silently
                          // change the meaning of existing scripts.
                          fx.m_fHotSpot = call.Number(1);
                          fx.m_fFallOff = call.Number(2);
                      });
}

int ScriptVelType(lua_State* s)
{
    return PsFunction(s, "PSVelType", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.velType = Bits(call, 1, 3); });
}

int ScriptVelBox(lua_State* s)
{
    return PsFunction(s, "PSVelBox", "ffffff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // The six numbers are two vectors side by side: arguments 1 to 3 are the
                          // velocity and 4 to 6 its jitter.
                          fx.m_vVelBox = Vector(call, 1);
                          fx.m_vVelJitter = Vector(call, 4);
                      });
}

int ScriptVelCone(lua_State* s)
{
    return PsFunction(s, "PSVelCone", "ffff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // All four arguments are plain floats, so the kinds text can't tell a
                          // swapped pair apart; the order angle, lowest speed, highest speed,
                          // offset has to be kept.
                          fx.m_fConeAngle = call.Number(1);
                          fx.m_fConeSpeedMin = call.Number(2);
                          fx.m_fConeSpeedMax = call.Number(3);
                          fx.m_fConeOffset = call.Number(4);
                      });
}

int ScriptVelInherit(lua_State* s)
{
    return PsFunction(s, "PSVelInherit", "f",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_fVelInherit = call.Number(1); });
}

int ScriptFlip(lua_State* s)
{
    return PsFunction(s, "PSFlip", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.flip = Bits(call, 1, 3); });
}

int ScriptRotation(lua_State* s)
{
    return PsFunction(s, "PSRotation", "iff",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // The switch and the range are independent: the two angles are stored
                          // even when the switch is 0.
                          fx.m_opt.rotation = Bits(call, 1, 1);
                          fx.m_fRotMin = call.Number(2);
                          fx.m_fRotMax = call.Number(3);
                      });
}

int ScriptType(lua_State* s)
{
    // The draw type is a member of its own rather than part of m_opt, yet it passes through the
    // same three-bit mask and so stays within 0 to 7.
    return PsFunction(s, "PSType", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_nDrawType = Bits(call, 1, 3); });
}

int ScriptSpace(lua_State* s)
{
    return PsFunction(s, "PSSpace", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.space = Bits(call, 1, 2); });
}

int ScriptProject(lua_State* s)
{
    return PsFunction(s, "PSProject", "i",
                      [](cFXPS& fx, const cFxScriptCall& call) { fx.m_opt.projection = Bits(call, 1, 2); });
}

int ScriptAnimation(lua_State* s)
{
    return PsFunction(s, "PSAnimation", "ii",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      {
                          // Two separate one-bit switches, so each argument is masked on its own
                          // and an odd value such as 3 can't spill from one into the other.
                          fx.m_opt.animLoop = Bits(call, 1, 1);
                          fx.m_opt.animSeconds = Bits(call, 2, 1);
                      });
}

int ScriptShader(lua_State* s)
{
    // This stands outside the setter, so it is reached on every call of the script function and
    // before the name is handed to the effect. Moved into the setter, it would run only when an
    // effect is being written.
    FollowShaderLoading(cFxScriptCall(s), cFxScriptCall(s).Text(1));
    // The name field holds 31 characters: a longer name is cut.
    return PsFunction(s, "PSShader", "s",
                      [](cFXPS& fx, const cFxScriptCall& call)
                      { std::snprintf(fx.m_szShader, sizeof(fx.m_szShader), "%s", call.Text(1)); });
}

int ScriptRotAdd(lua_State* s)
{
    // Every keyed member has the same type, cKeyArrayEx, so the compiler can't notice a row text
    // of the wrong length. The letters here must match the number of values a row of this property
    // has.
    return PsKeys(s, "PSRotAdd", "ff", &cFXPS::m_rotAdd);
}
int ScriptSize(lua_State* s)
{
    return PsKeys(s, "PSSize", "ff", &cFXPS::m_size);
}
int ScriptColor(lua_State* s)
{
    // Rows of colour keys hold five numbers, against two for a plain size key.
    return PsKeys(s, "PSColor", "fffff", &cFXPS::m_color);
}
int ScriptDebit(lua_State* s)
{
    return PsKeys(s, "PSDebit", "ff", &cFXPS::m_debit);
}
int ScriptLife(lua_State* s)
{
    return PsKeys(s, "PSLife", "fff", &cFXPS::m_life);
}
int ScriptVelMul(lua_State* s)
{
    return PsKeys(s, "PSVelMul", "ff", &cFXPS::m_velMul);
}
int ScriptScale(lua_State* s)
{
    return PsKeys(s, "PSScale", "fff", &cFXPS::m_scale);
}
int ScriptRect(lua_State* s)
{
    return PsKeys(s, "PSRect", "fffff", &cFXPS::m_rect);
}

// Pairs a script name with its function. It is a plain aggregate of pointers, which lets the whole
// table be built at compile time.
struct tPsFunction
{
    const char* name;
    // Follows the Lua convention for C functions: the state comes in, and the return value is the
    // number of results left on the stack.
    int (*function)(lua_State*);
};

// A function is reachable from scripts under this table's name. The same text is passed again
// inside the function as its property name, so a renaming has to touch both places, and a new
// function needs a row here.
constexpr tPsFunction kPsFunctions[] = {
    {"PSParticles", ScriptParticles},
    {"PSGForce", ScriptGForce},
    {"PSWindScale", ScriptWindScale},
    {"PSFriction", ScriptFriction},
    {"PSColision", ScriptColision},
    {"PSRotAdd", ScriptRotAdd},
    {"PSSize", ScriptSize},
    {"PSSizeLoop", ScriptSizeLoop},
    {"PSColor", ScriptColor},
    {"PSColorLoop", ScriptColorLoop},
    {"PSColorUse", ScriptColorUse},
    {"PSBaseColor", ScriptBaseColor},
    {"PSLighting", ScriptLighting},
    {"PSGenerator", ScriptGenerator},
    {"PSBurst", ScriptBurst},
    {"PSDebit", ScriptDebit},
    {"PSLife", ScriptLife},
    {"PSShapeType", ScriptShapeType},
    {"PSShapeBox", ScriptShapeBox},
    {"PSShapeSphere", ScriptShapeSphere},
    {"PSVelType", ScriptVelType},
    {"PSVelBox", ScriptVelBox},
    {"PSVelCone", ScriptVelCone},
    {"PSVelMul", ScriptVelMul},
    {"PSVelInherit", ScriptVelInherit},
    {"PSScale", ScriptScale},
    {"PSFlip", ScriptFlip},
    {"PSRotation", ScriptRotation},
    {"PSType", ScriptType},
    {"PSSpace", ScriptSpace},
    {"PSProject", ScriptProject},
    {"PSShader", ScriptShader},
    {"PSAnimation", ScriptAnimation},
    {"PSRect", ScriptRect},
};
} // namespace

void RegisterFxPsFunctions(lua_State* state, cFXManager* manager)
{
    // The manager is passed on with each entry and isn't used here otherwise, so all the functions
    // are registered with the same one.
    for (const tPsFunction& entry : kPsFunctions)
        RegisterFxFunction(state, manager, entry.name, entry.function);
}
