// The script functions of the input, fader, spark and trail modifiers.
#include "fx/fx_frame_modifiers.h"
#include "fx/fx_script_call.h"

namespace
{
// ModFunction gets the class id, the property name, one kind letter per argument and a setter. The
// letters must stay in step with what the setter reads: "ffi" stands for two numbers followed by
// an integer.
int ScriptTrailInit(lua_State* state)
{
    return ModFunction<cModTrail>(state, CLASSID_CMODTRAIL, "MODTRAILInit", "ffi",
                                  [](cModTrail& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_fLife = call.Number(1);
                                      mod.m_fStep = call.Number(2);
                                      mod.m_nMaxNodes = call.Integer(3);
                                  });
}

// Arguments are the width, three colour parts and the shader name. The shader is handled twice:
// first for loading, then as an index stored in the modifier.
int ScriptTrailDraw(lua_State* state)
{
    // Runs ahead of ModFunction and without a mode check here, so the shader name is passed on
    // even when the setter below is not going to run. Both temporary call objects live until the
    // whole statement ends, so the text is still usable inside FollowShaderLoading.
    FollowShaderLoading(cFxScriptCall(state), cFxScriptCall(state).Text(5));
    return ModFunction<cModTrail>(state, CLASSID_CMODTRAIL, "MODTRAILDraw", "ffffs",
                                  [](cModTrail& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_fWidth = call.Number(1);
                                      // The width takes argument 1, so the colour is shifted by
                                      // two: i = 0 reads argument 2 and i = 2 reads argument 4.
                                      for (int i = 0; i < 3; ++i)
                                          mod.m_fColor[i] = call.Number(i + 2);
                                      // The script supplies only three colour parts. Argument 5 is
                                      // the shader name, so the fourth part is fixed here and must
                                      // not be read by extending the loop.
                                      mod.m_fColor[3] = 1.0f;
                                      mod.m_nShader = LoadedShaderIndex(call.Text(5));
                                  });
}

// The first number is the length and the second the size; swapping them in a script exchanges the
// two without an error.
int ScriptSparkSize(lua_State* state)
{
    return ModFunction<cModSpark>(state, CLASSID_CMODSPARK, "MODSPARKSize", "ff",
                                  [](cModSpark& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_fLength = call.Number(1);
                                      mod.m_fSize = call.Number(2);
                                  });
}

int ScriptSparkColor(lua_State* state)
{
    return ModFunction<cModSpark>(state, CLASSID_CMODSPARK, "MODSPARKColor", "iffff",
                                  [](cModSpark& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_bOwnColor = call.Integer(1);
                                      // The integer switch occupies argument 1, so the four colour
                                      // parts come from arguments 2 to 5. They are stored even
                                      // when the switch is 0.
                                      for (int i = 0; i < 4; ++i)
                                          mod.m_fColor[i] = call.Number(i + 2);
                                  });
}

// Follows the same two steps as the trail's draw function: the name goes to FollowShaderLoading
// first, then the setter looks up the index by that name.
int ScriptSparkShader(lua_State* state)
{
    FollowShaderLoading(cFxScriptCall(state), cFxScriptCall(state).Text(1));
    return ModFunction<cModSpark>(state, CLASSID_CMODSPARK, "MODSPARKShader", "s",
                                  [](cModSpark& mod, const cFxScriptCall& call)
                                  { mod.m_nShader = LoadedShaderIndex(call.Text(1)); });
}

int ScriptSparkMapping(lua_State* state)
{
    return ModFunction<cModSpark>(
        state, CLASSID_CMODSPARK, "MODSPARKMapping", "ffff",
        [](cModSpark& mod, const cFxScriptCall& call) {
            // Elements of a braced list are evaluated and assigned from left to right, so the
            // script's argument order is the member order of m_mapping.
            mod.m_mapping = {call.Number(1), call.Number(2), call.Number(3), call.Number(4)};
        });
}

// Packs five arguments into one integer: arguments 1 to 4 become bits 0 to 3, and argument 5 fills
// bits 4 and 5. For 1, 0, 1, 1, 2 the low bits give 1 + 4 + 8 = 13 and the last argument adds 2 <<
// 4 = 32, so m_nUse becomes 45.
int ScriptInputFlags(lua_State* state)
{
    return ModFunction<cModInput>(state, CLASSID_CMODINPUT, "MODINPUTflags", "fffff",
                                  [](cModInput& mod, const cFxScriptCall& call)
                                  {
                                      // Starting from zero means a later call replaces the whole
                                      // set; bits from an earlier call do not linger.
                                      int use = 0;
                                      // Only the lowest bit of an argument counts, so 1 and 3
                                      // switch a bit on while 0 and 2 leave it off.
                                      for (int i = 0; i < 4; ++i)
                                          use |= (call.Integer(i + 1) & 1) << i;
                                      // The mask keeps the last argument within 0 to 3, so it
                                      // cannot spill past bit 5: a 4 is stored as 0.
                                      mod.m_nUse = use | (call.Integer(5) & 3) << 4;
                                  });
}

int ScriptInputCustom(lua_State* state)
{
    return ModFunction<cModInput>(state, CLASSID_CMODINPUT, "MODINPUTcustom", "f",
                                  [](cModInput& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_fInput = call.Number(1);
                                      // Keeps the applied value different from the input just set,
                                      // so a comparison of the two shows a change: an input of 0.5
                                      // leaves 1.5 here. Setting both to the same number would
                                      // hide the new input.
                                      mod.m_fApplied = mod.m_fInput + 1.0f;
                                  });
}

// Functions that copy their arguments into consecutive floats of the input modifier.
template <int N, float (cModInput::*Field)[N]>
int InputValues(lua_State* state, const char* property, const char* kinds)
{
    // The lambda captures nothing, because N and Field are template parameters fixed at compile
    // time. An N that differs from the size of the member array does not compile, but nothing
    // checks the length of kinds, so it must be given N letters by hand.
    return ModFunction<cModInput>(state, CLASSID_CMODINPUT, property, kinds,
                                  [](cModInput& mod, const cFxScriptCall& call)
                                  {
                                      // Script arguments count from 1 and the array from 0, so
                                      // element i takes argument i + 1.
                                      for (int i = 0; i < N; ++i)
                                          (mod.*Field)[i] = call.Number(i + 1);
                                  });
}

// The template arguments choose the target array and its length; this wrapper adds just the
// property name and two letters to match.
int ScriptInputRange(lua_State* state)
{
    return InputValues<2, &cModInput::m_fRange>(state, "MODINPUTrange", "ff");
}

int ScriptInputDebit(lua_State* state)
{
    return InputValues<2, &cModInput::m_fDebit>(state, "MODINPUTdebit", "ff");
}

int ScriptInputVelMul(lua_State* state)
{
    return InputValues<2, &cModInput::m_fVelMul>(state, "MODINPUTvelmul", "ff");
}

// The property is called scalemul while the member is m_fScale. The tree is searched by the
// property name, so that text has to stay as the property tree spells it.
int ScriptInputScale(lua_State* state)
{
    return InputValues<4, &cModInput::m_fScale>(state, "MODINPUTscalemul", "ffff");
}

int ScriptInputLife(lua_State* state)
{
    return InputValues<4, &cModInput::m_fLife>(state, "MODINPUTplife", "ffff");
}

// The longest of these lists: arguments 1 to 8 fill elements 0 to 7 of a single array, which is
// why the kinds text has eight letters.
int ScriptInputColor(lua_State* state)
{
    return InputValues<8, &cModInput::m_fColor>(state, "MODINPUTbasecolor", "ffffffff");
}

// The options come first as an integer and are stored whole, with no masking; the start and end
// follow as arguments 2 and 3.
int ScriptFaderInit(lua_State* state)
{
    return ModFunction<cModFader>(state, CLASSID_CMODFADER, "MODFADERInit", "iff",
                                  [](cModFader& mod, const cFxScriptCall& call)
                                  {
                                      mod.m_nOptions = call.Integer(1);
                                      mod.m_fStart = call.Number(2);
                                      mod.m_fEnd = call.Number(3);
                                  });
}
} // namespace

// These functions act on the modifier that FXMod made current, so in a script they have to follow
// the FXMod call of their own class. Registering them has no such order and needs only the Lua
// state and the manager.
void RegisterFxFrameModFunctions(lua_State* state, cFXManager* manager)
{
    RegisterFxFunction(state, manager, "MODTRAILInit", ScriptTrailInit);
    RegisterFxFunction(state, manager, "MODTRAILDraw", ScriptTrailDraw);
    RegisterFxFunction(state, manager, "MODSPARKSize", ScriptSparkSize);
    RegisterFxFunction(state, manager, "MODSPARKColor", ScriptSparkColor);
    RegisterFxFunction(state, manager, "MODSPARKShader", ScriptSparkShader);
    RegisterFxFunction(state, manager, "MODSPARKMapping", ScriptSparkMapping);
    RegisterFxFunction(state, manager, "MODINPUTflags", ScriptInputFlags);
    RegisterFxFunction(state, manager, "MODINPUTcustom", ScriptInputCustom);
    RegisterFxFunction(state, manager, "MODINPUTrange", ScriptInputRange);
    RegisterFxFunction(state, manager, "MODINPUTdebit", ScriptInputDebit);
    RegisterFxFunction(state, manager, "MODINPUTvelmul", ScriptInputVelMul);
    RegisterFxFunction(state, manager, "MODINPUTscalemul", ScriptInputScale);
    RegisterFxFunction(state, manager, "MODINPUTplife", ScriptInputLife);
    RegisterFxFunction(state, manager, "MODINPUTbasecolor", ScriptInputColor);
    RegisterFxFunction(state, manager, "MODFADERInit", ScriptFaderInit);
}
