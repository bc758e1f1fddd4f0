// Gain and Pitch: the value descriptions of a sample, read and checked in full before the
// sample's two values are replaced.
#include "quorblet/lua_engine.h"

#include "sound/sound_script.h"
#include "sound/sound_script_call.h"
#include "sound/sound_truncate.h"

namespace
{
enum
{
    SF_CONSTANT = 0,
    SF_KEY = 1,
    SF_RANDOM = 2,
};

// One description as found among the arguments.
struct tValueDescription
{
    int type = -1;
    int first = 0; // argument after the type code
    int input = FP_NONE;
    int keys = 0;
};

// Reads the description that starts at argument at; returns the argument after it, or 0 when
// the type code names no description.
int ReadDescription(const tSoundScriptCall& call, int at, bool first, tValueDescription& out)
{
    const int type = SoundTruncate(call.Number(at));
    out.type = type;
    out.first = at + 1;
    switch (type)
    {
    case SF_CONSTANT:
        call.Number(at + 1);
        return at + 2;
    case SF_KEY:
    {
        out.input = SoundTruncate(call.Number(at + 1));
        call.Require(out.input >= FP_NONE && out.input <= FP_PARAM2);
        const float keys = call.Number(at + 2);
        call.Require(keys >= 1.0f && keys <= static_cast<float>((call.argc - at - 2) / 2));
        out.keys = SoundTruncate(keys);
        for (int k = 0; k < out.keys; ++k)
        {
            const float x = call.Number(at + 3 + 2 * k);
            call.Number(at + 4 + 2 * k);
            if (k > 0) call.Require(x >= call.Number(at + 1 + 2 * k)); // keys in rising x
        }
        return at + 3 + 2 * out.keys;
    }
    case SF_RANDOM:
        call.Require(first);
        for (int i = 1; i <= 5; ++i)
            call.Number(at + i);
        return at + 6;
    default:
        out.type = -1;
        return 0;
    }
}

cSoundValue* MakeValue(const tSoundScriptCall& call, const tValueDescription& d)
{
    switch (d.type)
    {
    case SF_CONSTANT:
        return new cSoundValueConst(call.Number(d.first));
    case SF_KEY:
    {
        auto* value = new cSoundValueKey(d.input);
        value->Alloc(d.keys);
        for (int k = 0; k < d.keys; ++k)
            value->AddKey(call.Number(d.first + 2 + 2 * k), call.Number(d.first + 3 + 2 * k));
        return value;
    }
    default:
    {
        auto* value = new cSoundValueRandom;
        value->Init(call.Number(d.first), call.Number(d.first + 1), call.Number(d.first + 2),
                    call.Number(d.first + 3), call.Number(d.first + 4));
        return value;
    }
    }
}
} // namespace

int SoundScriptValues(lua_State* L, const char* name, bool gain)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_SAMPLE);
    tSoundSample& sample = call.Sample();
    call.Require(call.argc >= 1);
    tValueDescription found[2];
    if (call.argc == 1)
    {
        call.Number(1);
        found[0].type = SF_CONSTANT;
        found[0].first = 1;
    }
    else
    {
        int at = 1;
        for (int n = 0; n < 2 && call.argc - at + 1 >= 2; ++n)
        {
            at = ReadDescription(call, at, n == 0, found[n]);
            if (!at) break;
        }
    }
    // Every argument is checked: nothing below can raise an error.
    std::unique_ptr<cSoundValue>* values = gain ? sample.gain : sample.pitch;
    for (int n = 0; n < 2; ++n)
        values[n].reset(found[n].type == -1 ? nullptr : MakeValue(call, found[n]));
    sample.FoldValues();
    return 0;
}
