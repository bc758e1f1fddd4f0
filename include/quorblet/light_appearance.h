// cLightAppearance: the named on/off patterns that make static lights blink, flicker or come on
// after a delay, defined by scripts run in a Lua state of their own ("LightEngine"). At most 31
// styles; a light names its style by index, the order of the script's CreateAppearance calls.
#pragma once

#include "quorblet/render_color.h"

#include <string>
#include <vector>

struct lua_State;

enum eAppearanceType
{
    APPEARANCE_NORMAL = 0, // the pattern plays once and holds its last character
    APPEARANCE_REPEAT = 1, // the pattern loops
};

class cLightAppearance
{
public:
    static constexpr int MAX_STYLES = 32; // index 31 is never defined
    static constexpr int MAX_NAME = 31;   // longer names are cut
    static constexpr float MAX_RATE = 1000.0f;

    // One style: '1' in the pattern means on, any other character off; the rate counts pattern
    // characters per unit of the light engine's clock. Colour keys are kept for the game.
    struct tStyle
    {
        std::string name;
        int type = APPEARANCE_NORMAL;
        std::string pattern;
        bool hasPattern = false;
        float rate = 0.0f;
        std::vector<tColor> colourKeys;
        float colourRate = 0.0f;
    };

    cLightAppearance();
    virtual ~cLightAppearance();
    cLightAppearance(const cLightAppearance&) = delete;
    cLightAppearance& operator=(const cLightAppearance&) = delete;

    // Both number the styles from 0 again. 1 when the script ran; a failure is logged.
    int LoadBuffer(const char* text);
    int LoadScript(const char* path);
    // The built-in styles ("normal", "on", "off", the throbs and fire throbs).
    int LoadBuiltInStyles();

    int GetStyleCount() const { return m_nStyles; }
    const tStyle* GetStyleRecord(int style) const;
    // 0 constant, 1 switching, 2 coloured; 0 for an index out of range.
    int GetStyle(int style) const;
    // The kind of change between two styles.
    int GetStyle(int from, int to) const;
    // The light's on state at time for a style started at start; on is left as it is where the
    // style says nothing. A time before the start counts as the start.
    void UpdateParams(int style, float time, float& start, tColor& colour, int& on) const;

private:
    static int CreateAppearance(lua_State* L);
    static int AppearanceSwitch(lua_State* L);
    static int AppearanceColor(lua_State* L);
    static int AppearanceType(lua_State* L);
    static int SwallowError(lua_State* L);
    static cLightAppearance* Self(lua_State* L);
    int Run(const char* text, const char* name);
    tStyle* Current();

    int m_nStyles = 0;
    lua_State* m_pLua = nullptr;
    tStyle m_styles[MAX_STYLES];
    int m_nCurrent = -1;
};

cLightAppearance* InstanceCLightAppearance();
void DeleteCLightAppearance(cLightAppearance* appearance);
