// The script functions of the per-particle modifiers: in create mode each writes the modifier
// being configured when it is of its class; in property-tree mode each writes its values text.
#include "fx/fx_modifiers.h"
#include "fx/fx_script_call.h"

namespace
{
// The letters "fii" mirror the reads in the setter: a number, then two integers. If the argument
// list changes, the letters and the Number and Integer calls have to change together, or the
// values text no longer describes what the modifier receives.
int ScriptMagnetInit(lua_State* state)
{
    return ModFunction<cModMagnet>(state, CLASSID_CMODMAGNET, "MODMAGNETInit", "fii",
                                   [](cModMagnet& mod, const cFxScriptCall& call)
                                   {
                                       mod.m_fPower = call.Number(1);
                                       mod.m_nType = call.Integer(2);
                                       mod.m_bUseBoneScale = call.Integer(3);
                                   });
}

// Configures a different class from the function above despite the similar name, which differs by
// one letter. FXMod must have made a cModMagnets current for the setter to apply.
int ScriptMagnetsInit(lua_State* state)
{
    return ModFunction<cModMagnets>(state, CLASSID_CMODMAGNETS, "MODMAGNETSInit", "fffffii",
                                    [](cModMagnets& mod, const cFxScriptCall& call)
                                    {
                                        // The position uses up arguments 1 to 3, so the radius
                                        // starts at argument 4. A braced list is evaluated from
                                        // left to right, which keeps x, y and z in script order.
                                        mod.m_vPos = {call.Number(1), call.Number(2), call.Number(3)};
                                        mod.m_fRadius = call.Number(4);
                                        mod.m_fForce = call.Number(5);
                                        mod.m_nType = call.Integer(6);
                                        // The last two arguments are integers, matching the "ii"
                                        // that ends the kinds text; this one says whether the
                                        // magnet works in world terms.
                                        mod.m_bWorld = call.Integer(7);
                                    });
}

// The modifier's one setting. Without this call it keeps the value it had when it was built.
int ScriptGeneratorUseTris(lua_State* state)
{
    return ModFunction<cModGenerator>(state, CLASSID_CMODGENERATOR, "MODGENERATORUseTris", "i",
                                      [](cModGenerator& mod, const cFxScriptCall& call)
                                      { mod.m_bUseTris = call.Integer(1); });
}

// The full power comes first and the lowest power second, the reverse of the speeder functions,
// where the lower value leads.
int ScriptPerturbatorInit(lua_State* state)
{
    return ModFunction<cModPerturbator>(state, CLASSID_CMODPERTURBATOR, "MODPERTURBATORInit", "ff",
                                        [](cModPerturbator& mod, const cFxScriptCall& call)
                                        {
                                            mod.m_fPower = call.Number(1);
                                            mod.m_fPowerMin = call.Number(2);
                                        });
}

// The debit has a function of its own, so a script can change it without repeating the power
// values.
int ScriptPerturbatorDebit(lua_State* state)
{
    return ModFunction<cModPerturbator>(state, CLASSID_CMODPERTURBATOR, "MODPERTURBATORDebit", "f",
                                        [](cModPerturbator& mod, const cFxScriptCall& call)
                                        { mod.m_fDebit = call.Number(1); });
}

// Six factors are stored in script order, argument 1 in element 0 up to argument 6 in element 5.
// The loop bound, the six letters and the size of m_fMul have to agree; a larger bound would write
// beyond the array.
int ScriptPerturbatorFmul(lua_State* state)
{
    return ModFunction<cModPerturbator>(state, CLASSID_CMODPERTURBATOR, "MODPERTURBATORFmul", "ffffff",
                                        [](cModPerturbator& mod, const cFxScriptCall& call)
                                        {
                                            for (int i = 0; i < 6; ++i)
                                                mod.m_fMul[i] = call.Number(i + 1);
                                        });
}

// Sets the jitter alone. The four perturbator functions write separate members, so their order in
// a script makes no difference.
int ScriptPerturbatorJitter(lua_State* state)
{
    return ModFunction<cModPerturbator>(state, CLASSID_CMODPERTURBATOR, "MODPERTURBATORJitter", "f",
                                        [](cModPerturbator& mod, const cFxScriptCall& call)
                                        { mod.m_fJitter = call.Number(1); });
}

// The near distance comes before the far one. Both are stored as given, without being sorted or
// compared.
int ScriptLodDebitInit(lua_State* state)
{
    return ModFunction<cModLodDebit>(state, CLASSID_CMODLODDEBIT, "MODLODDEBITInit", "ff",
                                     [](cModLodDebit& mod, const cFxScriptCall& call)
                                     {
                                         mod.m_fNear = call.Number(1);
                                         mod.m_fFar = call.Number(2);
                                     });
}

// Lower and upper speed form a pair that the script must give in that order, since the setter does
// not exchange them.
int ScriptSpeederSpeed(lua_State* state)
{
    return ModFunction<cModSpeeder>(state, CLASSID_CMODSPEEDER, "MODSPEEDERspeed", "ff",
                                    [](cModSpeeder& mod, const cFxScriptCall& call)
                                    {
                                        mod.m_fSpeedMin = call.Number(1);
                                        mod.m_fSpeedMax = call.Number(2);
                                    });
}

// Sets the debit limits that go with the speed limits above; the first argument belongs to the
// lower end in both calls.
int ScriptSpeederDebit(lua_State* state)
{
    return ModFunction<cModSpeeder>(state, CLASSID_CMODSPEEDER, "MODSPEEDERdebit", "ff",
                                    [](cModSpeeder& mod, const cFxScriptCall& call)
                                    {
                                        mod.m_fDebitMin = call.Number(1);
                                        mod.m_fDebitMax = call.Number(2);
                                    });
}

// The amounts added to life, scale and velocity, in this order. They are independent numbers, and
// an argument of 0 stores a zero contribution instead of leaving the former value.
int ScriptSpeederFactors(lua_State* state)
{
    return ModFunction<cModSpeeder>(state, CLASSID_CMODSPEEDER, "MODSPEEDERfactors", "fff",
                                    [](cModSpeeder& mod, const cFxScriptCall& call)
                                    {
                                        mod.m_fAddLife = call.Number(1);
                                        mod.m_fAddScale = call.Number(2);
                                        mod.m_fAddVel = call.Number(3);
                                    });
}
} // namespace

// The names mix capitals, as in MODSPEEDERspeed and MODSPEEDERdebit, and Lua compares names
// exactly, so a script has to match this spelling. The search in the property tree ignores case,
// so a wrong capital there would go unnoticed while the script call fails.
void RegisterFxModFunctions(lua_State* state, cFXManager* manager)
{
    RegisterFxFunction(state, manager, "MODMAGNETInit", ScriptMagnetInit);
    RegisterFxFunction(state, manager, "MODMAGNETSInit", ScriptMagnetsInit);
    RegisterFxFunction(state, manager, "MODGENERATORUseTris", ScriptGeneratorUseTris);
    RegisterFxFunction(state, manager, "MODPERTURBATORInit", ScriptPerturbatorInit);
    RegisterFxFunction(state, manager, "MODPERTURBATORDebit", ScriptPerturbatorDebit);
    RegisterFxFunction(state, manager, "MODPERTURBATORFmul", ScriptPerturbatorFmul);
    RegisterFxFunction(state, manager, "MODPERTURBATORJitter", ScriptPerturbatorJitter);
    RegisterFxFunction(state, manager, "MODLODDEBITInit", ScriptLodDebitInit);
    RegisterFxFunction(state, manager, "MODSPEEDERspeed", ScriptSpeederSpeed);
    RegisterFxFunction(state, manager, "MODSPEEDERdebit", ScriptSpeederDebit);
    RegisterFxFunction(state, manager, "MODSPEEDERfactors", ScriptSpeederFactors);
}
