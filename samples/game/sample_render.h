// The sample game's drawing: the render interface started on a chosen device, and each frame
// opened, filled with the model viewer's character, a few immediate shapes and a line of text,
// run through the post effects that are on (console commands "bloom" and "dof"), finished with
// the in-game console, and presented. The console command "screenshot" writes the presented frame to a TGA
// file.
#pragma once

#include "sample_level.h"
#include "sample_post_effects.h"
#include "sample_viewer.h"

#include "quorblet/debug_system.h"

#include <memory>
#include <string>

class cFont;

// Start makes the render globals, the device, the font and the console's in-game view; Stop
// (called by the game before the shutdown list runs) destroys them again; the render globals go
// with the shutdown list. One started at a time: the screenshot callback redraws through it.
class cSampleRender
{
public:
    cSampleRender();
    ~cSampleRender();
    cSampleRender(const cSampleRender&) = delete;
    cSampleRender& operator=(const cSampleRender&) = delete;

    // type: the renderer type (1 the Direct3D device, 0 the device that draws nothing). The
    // content (PrepareSampleContent) must be mounted. 0 when no device could be made.
    int Start(tWindowHandle window, int type);
    // Draws the builder level (sample_level.h) in place of the model viewer; 0 when it did not load.
    int StartLevel(const std::string& dataFolder, const std::string& name);
    void Frame(float seconds);
    void Stop();

    int GetFramesDrawn() const { return m_framesDrawn; }
    // The device's extension ("NULL", "DX"), or "none".
    const char* GetDeviceName() const;

private:
    void LoadShaders();
    void ReleaseShaders();
    // Opens a frame, draws the scene and the console and presents it; 0 when no frame could open.
    int DrawFrame();
    void DrawScene();
    static void RedrawForScreenShot(void*);
    static void ScreenShotCommand();

    static cSampleRender* s_pStarted;

    std::unique_ptr<cFont> m_pFont;
    cSamplePostEffects m_postEffects;
    cSampleViewer m_viewer;
    cSampleLevel m_level;
    int m_lineShader = -1;
    int m_spriteShader = -1;
    int m_barShader = -1;
    int m_framesDrawn = 0;
    float m_time = 0.0f;
};
