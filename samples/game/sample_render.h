// The sample game's drawing: the render interface started on a chosen device, and each frame
// opened, filled with a few immediate shapes through the engine's built-in shaders, and closed.
#pragma once

#include "quorblet/debug_system.h"

// Owns nothing global: Start makes the render globals and the device, Stop destroys the device
// (the globals go with the shutdown list).
class cSampleRender
{
public:
    // type: the renderer type ("-render null" gives 0); dataFolder: the mounted game folder,
    // where the texture of the built-in shaders is generated when missing. 0 when no device
    // could be made.
    int Start(tWindowHandle window, int type, const char* dataFolder);
    void Frame(float seconds);
    void Stop();

    int GetFramesDrawn() const { return m_framesDrawn; }
    // The device's extension ("NULL", "DX"), or "none".
    const char* GetDeviceName() const;

private:
    int m_lineShader = -1;
    int m_spriteShader = -1;
    int m_framesDrawn = 0;
    float m_time = 0.0f;
};
