// Importing an exporter's animation text (the duration, the root speed, then key-frame and light
// controls) and sound tracks (per control the frame rate and its on and off switches).
#include "quorblet/data_item_file_model.h"

#include <cstring>

namespace
{
// The items a light channel fills, by the exporter's channel word; fields 0 for visibility.
struct tLightChannel
{
    const char* word;
    const char* key;
    // Must agree with the number of floats DeclareAnim gives the key, for example 4 for
    // "rotation", since ScanKeys loads that many columns.
    int fields;
};
const tLightChannel LIGHT_CHANNELS[] = {
    {"Color", "color_rgb", 3},
    {"Intens", "intens", 1},
    {"Falloff", "falloff", 1},
    {"Hotspot", "hotspot", 1},
    {"AttenStart", "atten_start", 1},
    {"Radius", "atten_end", 1},
    {"NearAttenStart", "near_atten_start", 1},
    {"NearAttenEnd", "near_atten_end", 1},
    {"Pos", "position", 3},
    {"Rot", "rotation", 4},
    {"Vis", "visibility", 0},
};
} // namespace

// After the fixed opening values the text is a run of control words, each followed by its own
// layout, up to the end of the text. No control count is given, so the end of the text is the
// normal way out.
int cDataItemFile_Model::ReadAnim()
{
    if (!StartImport(EXPORT_ANIM, "animation")) return 0;
    std::unique_ptr<cDataItem> duration(LoadFloat("duration", 1));
    if (!duration) return 0;
    // A duration of 0 is read but not stored; the item is then freed by its pointer. The position
    // speed below is left out in the same way when all three parts are 0.
    if (DataItemFloat(duration.get(), 0, 0) != 0) GetDataRoot()->Add(duration.release());
    std::unique_ptr<cDataItem> speed(LoadCustomFloat("position_speed", 1, 3));
    if (!speed) return 0;
    if (DataItemFloat(speed.get(), 0, 0) != 0 || DataItemFloat(speed.get(), 1, 0) != 0 ||
        DataItemFloat(speed.get(), 2, 0) != 0)
        GetDataRoot()->Add(speed.release());
    // The value still has to be consumed, or the loop below would take it for a control word.
    ScanInt(); // not used
    for (;;)
    {
        const char* control = ScanToken();
        // ScanToken gives null both on failure and at the end of the text, so the failure is
        // tested first.
        if (Failed()) return 0;
        if (!control) return 1;
        int read = 0;
        if (std::strcmp(control, "AnimKeyframe") == 0)
            read = ReadKeyframeControl();
        else if (std::strcmp(control, "AnimLight") == 0)
            read = ReadLightControl();
        else
            Trace(TRACE_ERROR, "invalid anim control : '%s'", control);
        // Control readers return 1 to go on, 0 for an error and -1 when the text ended before a
        // name. The last two leave the loop, -1 as success and 0 as failure. An unknown control
        // word leaves read at 0 and so fails too.
        if (read <= 0) return read < 0;
    }
}

int cDataItemFile_Model::StartControl(std::unique_ptr<cDataItemNode>& control)
{
    // Blanks are skipped first, because trailing ones would otherwise hide the end of the text
    // from Eof.
    SkipWhiteSpaces();
    if (Eof()) return -1; // the text ends before the control's name: nothing more
    const char* name = ScanName("control name", 0);
    if (!name) return 0;
    control = Make<cDataItemNode>("control");
    control->SetUserName(name);
    return 1;
}

// The layout is a name, a flag word, one count per set flag, and then the key data in the same bit
// order.
int cDataItemFile_Model::ReadKeyframeControl()
{
    std::unique_ptr<cDataItemNode> control;
    if (const int started = StartControl(control); started <= 0) return started;
    const int flags = ScanInt();
    int counts[4] = {};
    // All counts come before any data. Flags of 5 set bits 0 and 2, so two counts are read, for
    // position and scale, while rotation and visibility stay at 0.
    for (int bit = 0; bit < 4; ++bit)
        if (flags & (1 << bit)) counts[bit] = ScanInt();
    const struct
    {
        const char* key;
        int fields;
    } keys[] = {{"position", 3}, {"rotation", 4}, {"scale", 3}};
    for (int bit = 0; bit < 3 && !Failed(); ++bit)
    {
        if (!CheckCount(keys[bit].key, counts[bit], keys[bit].fields)) return 0;
        if (counts[bit] == 0) continue;
        std::unique_ptr<cDataItem> item(LoadCustomFloat(keys[bit].key, counts[bit], keys[bit].fields));
        if (!item) return 0;
        control->Add(item.release());
    }
    // Testing for non-zero rather than positive passes a negative count on to ScanVisibility,
    // which refuses it.
    if (counts[3] != 0)
    {
        std::unique_ptr<cDataItem> visibility = ScanVisibility(counts[3]);
        if (!visibility) return 0;
        control->Add(visibility.release());
    }
    // The control joins the tree only when complete; an error before this point frees it together
    // with its items.
    GetDataRoot()->Add(control.release());
    return 1;
}

int cDataItemFile_Model::ReadLightControl()
{
    std::unique_ptr<cDataItemNode> control;
    if (const int started = StartControl(control); started <= 0) return started;
    const int channels = ScanInt();
    // One value per channel is the minimum, since a channel may consist of its word alone.
    if (!CheckCount("light channel", channels, 1)) return 0;
    for (int i = 0; i < channels; ++i)
    {
        const char* word = ScanToken();
        if (!word)
        {
            if (!Failed()) Trace(TRACE_ERROR, "premature EOF in light control '%s'", control->GetUserName());
            return 0;
        }
        const tLightChannel* channel = nullptr;
        for (const tLightChannel& known : LIGHT_CHANNELS)
            if (std::strcmp(known.word, word) == 0) channel = &known;
        if (!channel) continue; // a channel this format does not keep, without data
        // ScanKeys reads its own count, whereas ScanVisibility needs it as an argument, so the
        // count is scanned in the call.
        std::unique_ptr<cDataItem> item =
            channel->fields ? ScanKeys(channel->key, channel->fields) : ScanVisibility(ScanInt());
        if (!item) return 0;
        control->Add(item.release());
    }
    GetDataRoot()->Add(control.release());
    return 1;
}

int cDataItemFile_Model::ReadSound()
{
    if (!StartImport(EXPORT_SOUND, "animation")) return 0;
    const int count = ScanInt();
    if (!CheckCount("sound control", count, 1)) return 0;
    // The loop also ends with the text, so a count of 3 followed by only two controls still
    // succeeds with two.
    for (int i = 0; i < count && !Eof(); ++i)
    {
        const int read = ReadSoundControl();
        if (read <= 0) return read < 0;
    }
    return 1;
}

int cDataItemFile_Model::ReadSoundControl()
{
    std::unique_ptr<cDataItemNode> control;
    if (const int started = StartControl(control); started <= 0) return started;
    auto kfps = Make<cDataItemFloat>("kfps");
    kfps->Set(static_cast<float>(ScanInt()), 0);
    const int switches = ScanInt();
    // Each switch takes two values from the text, a frame number and a word.
    if (!CheckCount("switch", switches, 2)) return 0;
    auto onoff = Make<cDataItemCustom>("onoff");
    onoff->SetItemCount(switches);
    for (int i = 0; i < switches; ++i)
    {
        const int frame = ScanInt();
        // No token is scanned after a bad frame number, so the first error remains the only one
        // reported.
        const char* state = Failed() ? nullptr : ScanToken();
        if (!state)
        {
            if (!Failed()) Trace(TRACE_ERROR, "expected 'on' or 'off' but found '%s'", "EOF");
            return 0;
        }
        // The comparison is exact, so "On" is refused. A pair such as "30 on" is stored as 30 in
        // column 0 and 1 in column 1.
        const bool on = std::strcmp(state, "on") == 0;
        if (!on && std::strcmp(state, "off") != 0)
            return Trace(TRACE_ERROR, "expected 'on' or 'off' but found '%s'", state), 0;
        static_cast<cDataItemInt*>(onoff->GetSubItem(0))->Set(frame, i);
        static_cast<cDataItemInt*>(onoff->GetSubItem(1))->Set(on ? 1 : 0, i);
    }
    control->Add(kfps.release());
    control->Add(onoff.release());
    GetDataRoot()->Add(control.release());
    return 1;
}
