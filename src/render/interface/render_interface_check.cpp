// cRenderInterface: the default configuration and the check of a configuration against the
// settings tree.
#include "quorblet/render_interface.h"

#include <string>

namespace
{
constexpr int kNeutralGamma = 50;

// The checks that follow the display node; each adjusts out and names its field in the warning.
class cCfgCheck
{
public:
    // Holds references only, so the display node and both configurations must outlive the checker.
    cCfgCheck(const cRenderItemDesc& display, const tRenderCfg& in, tRenderCfg& out)
        : m_display(display), m_in(in), m_out(out)
    {
    }

    // The option node of that name; null when the display node has none.
    const cRenderItemDesc* Option(const char* name) const { return m_display.FindChild(name, 0); }

    // Sets the word to fallback and names the field when the option has no child of the word's
    // value; returns whether it adjusted.
    bool Choice(const cRenderItemDesc& option, int word, int fallback, const char* field)
    {
        // Tests the requested value, not the one in out. The fallback is not looked up in the
        // tree, so it is used even where the option does not list it.
        if (option.FindChild(m_in.word[word], 0)) return false;
        Adjust(field);
        m_out.word[word] = fallback;
        return true;
    }

    // Besides naming the field, this makes CheckCfg end with 0; Warn adds text alone.
    void Adjust(const char* field)
    {
        m_warning += field;
        m_adjusted = true;
    }

    bool Adjusted() const { return m_adjusted; }
    void CountAsAdjusted() { m_adjusted = true; }
    const std::string& Warning() const { return m_warning; }
    void Warn(const char* field) { m_warning += field; }

private:
    const cRenderItemDesc& m_display;
    const tRenderCfg& m_in;
    tRenderCfg& m_out;
    std::string m_warning = "Warning on fileds (adjusted):";
    bool m_adjusted = false;
};
} // namespace

// The list overwrites the whole structure, so the maximum refresh rate is saved first and put
// back. cfg must therefore hold a meaningful refresh value on entry.
void cRenderInterface::GetDefaultCfg(tRenderCfg& cfg)
{
    const int refresh = cfg.word[RCFG_MAX_REFRESH];
    cfg = {{1, 0, 640, 480, 0, 0, 16, 16, 16, 0, 2, 100, 50, 50, 50, 1, 256, 0, 1, 64, 0, 1}};
    cfg.word[RCFG_MAX_REFRESH] = refresh;
}

// Drops the corrected configuration, but the error text is still posted.
int cRenderInterface::CheckCfg(const tRenderCfg& in)
{
    tRenderCfg scratch;
    return CheckCfg(in, m_pDesc, scratch);
}

int cRenderInterface::CheckCfg(const tRenderCfg& in, tRenderCfg& out)
{
    return CheckCfg(in, m_pDesc, out);
}

// Two kinds of trouble are handled differently. A missing node ends the check through fail, with
// defaults in out; a value the option does not list is replaced in out alone and the checks go on,
// so one message can name several fields.
int cRenderInterface::CheckCfg(const tRenderCfg& input, const cRenderItemDesc* tree, tRenderCfg& out)
{
    tRenderCfg in = input; // the windowed check below changes the input's words
    // Words that no check touches pass through unchanged, and GetDefaultCfg later finds the
    // caller's refresh rate here.
    out = in;
    const int api = in.word[RCFG_API];
    // These two types are accepted without consulting the tree.
    if (api == RENDER_API_NULL || api == 4) return 1;
    // Replaces the whole of out, so corrections made by earlier checks are lost too.
    const auto fail = [&](const char* error, int result)
    {
        PostError(error);
        GetDefaultCfg(out);
        return result;
    };

    const cRenderItemDesc* apiNode = tree ? tree->FindChild(api, 0) : nullptr;
    if (!apiNode)
    {
        fail("Api not found", 0);
        // The defaults name an API that the tree may lack as well. With an empty tree this ends at
        // RENDER_API_NULL, which needs no node.
        if (!tree || !tree->FindChild(out.word[RCFG_API], 0)) out.word[RCFG_API] = RENDER_API_NULL;
        return 0;
    }
    // The tree is walked one word per level: API, adapter, window mode, then display depth. Each
    // lookup needs the node found before it.
    const cRenderItemDesc* adapter = apiNode->FindChild(in.word[RCFG_ADAPTER], 0);
    if (!adapter) return fail("Apapter not found", 0);
    const cRenderItemDesc* mode = adapter->FindChild(in.word[RCFG_WINDOWED], 0);
    if (!mode) return fail("Mode not found", 0);

    bool adjusted = false;
    std::string displayWarning;
    // A window takes the depth of the mode's first child instead of the requested one. If 16 was
    // asked for and that child is 32, both in and out become 32: in for the display lookup below,
    // out for the caller. This counts as an adjustment even when the depths agree, so a windowed
    // configuration that passes the remaining checks still returns 0.
    if (in.word[RCFG_WINDOWED])
    {
        adjusted = true;
        if (!mode->GetSize())
        {
            in.word[RCFG_WINDOWED] = 0;
            return fail("Mode not found", 0);
        }
        displayWarning = "display ";
        in.word[RCFG_DISPLAY_BPP] = out.word[RCFG_DISPLAY_BPP] = mode->Get(0)->GetInt();
    }
    const cRenderItemDesc* display = mode->FindChild(in.word[RCFG_DISPLAY_BPP], 0);
    if (!display) return fail("Display not found", 0);

    cCfgCheck check(*display, in, out);
    check.Warn(displayWarning.c_str());
    if (adjusted) check.CountAsAdjusted();

    const cRenderItemDesc* triple = check.Option("Triplebuffer");
    if (!triple) return fail("Triplebuffer not found (RenderDescription is corrupted)", 1);
    if (!triple->FindChild(in.word[RCFG_TRIPLE_BUFFER], 0))
    {
        check.Warn("TripleBuffer ");
        out.word[RCFG_TRIPLE_BUFFER] = 0;
    }

    const cRenderItemDesc* gamma = check.Option("Gamma");
    if (!gamma) return fail("Gamma not found (RenderDescription is corrupted)", 0);
    // The option is looked up by 0 when all three settings are 50 and by 1 otherwise: 50, 50, 60
    // gives 1. If that child is missing, all three go back to 50 together.
    const int gammaIndex = in.word[RCFG_GAMMA] != kNeutralGamma || in.word[RCFG_CONTRAST] != kNeutralGamma ||
                           in.word[RCFG_BRIGHTNESS] != kNeutralGamma;
    if (!gamma->FindChild(gammaIndex, 0))
    {
        check.Adjust("Gamma ");
        out.word[RCFG_GAMMA] = out.word[RCFG_CONTRAST] = out.word[RCFG_BRIGHTNESS] = kNeutralGamma;
    }

    const cRenderItemDesc* resolutions = check.Option("Resolutions");
    if (!resolutions) return fail("Resolution not found (RenderDescription is corrupted)", 0);
    const tRenderRes size{in.word[RCFG_WIDTH], in.word[RCFG_HEIGHT], 0};
    // Only full-screen sizes must be listed; a window may have any size. The replacement is the
    // middle entry, index 2 of 5, and if Get returns null the requested size stays.
    if (!in.word[RCFG_WINDOWED] && !resolutions->FindChild(size, 0))
    {
        check.Adjust("Resolution ");
        if (const cRenderItemDesc* middle = resolutions->Get(resolutions->GetSize() / 2))
        {
            out.word[RCFG_WIDTH] = middle->GetValue().word[0];
            out.word[RCFG_HEIGHT] = middle->GetValue().word[1];
        }
    }

    const cRenderItemDesc* zbuffer = check.Option("ZbufferBpp");
    if (!zbuffer) return fail("ZBuffer not found (RenderDescription is corrupted)", 0);
    check.Choice(*zbuffer, RCFG_ZBUFFER_BPP, 16, "ZBuffer ");

    const cRenderItemDesc* textureBpp = check.Option("TextureBpp");
    if (!textureBpp) return fail("TextureBpp not found (RenderDescription is corrupted)", 0);
    check.Choice(*textureBpp, RCFG_TEXTURE_BPP, 16, "TextureBpp ");

    const cRenderItemDesc* shadow = check.Option("ShadowType");
    if (!shadow) return fail("ShadowType not found (RenderDescription is corrupted)", 0);
    // Choice returns true when it replaced the type. The map size matters only if type 2 or 3 was
    // accepted, because the fallback type 1 uses no shadow maps.
    if (!check.Choice(*shadow, RCFG_SHADOW, 1, "ShadowType ") &&
        (in.word[RCFG_SHADOW] == 2 || in.word[RCFG_SHADOW] == 3))
    {
        const cRenderItemDesc* sizes = shadow->FindChild("ShadowMap", 0);
        if (!sizes || !sizes->FindChild(in.word[RCFG_SHADOWMAP_RES], 0))
        {
            check.Adjust("ShadowMapRes ");
            out.word[RCFG_SHADOWMAP_RES] = 64;
        }
    }

    const cRenderItemDesc* antialias = check.Option("AntiAliasing");
    if (!antialias) return fail("AntiAlias not found (RenderDescription is corrupted)", 0);
    check.Choice(*antialias, RCFG_ANTIALIAS, 0, "AntiAliasing ");

    // Unlike the options above, a missing node here is not an error: the effect is simply switched
    // off, and only if it was asked for.
    if (in.word[RCFG_POSTPROCESS] == 1 && !check.Option("PostProcessing"))
    {
        check.Adjust("PostProcessing ");
        out.word[RCFG_POSTPROCESS] = 0;
    }

    // The names follow the order of the checks: a bad depth buffer and texture depth in full
    // screen end the message with "ZBuffer TextureBpp ".
    if (!check.Adjusted()) return 1;
    PostError(check.Warning().c_str());
    return 0;
}
