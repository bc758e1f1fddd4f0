// The sample game's application: one frame per pass of the message loop, reading the input
// system, running the console (its in-game view takes the keys while open) and the input script,
// and logging every other key and controller event. It ends after a given number of frames (0: no
// limit), on Escape, or when the window is closed. Given a renderer, it draws each frame. Given a
// camera path, the path places the camera and times the frames; while it runs, frames follow each
// other without the pause that keeps the game to sixty a second, and a path run to end the game
// ends it.
#pragma once

#include "quorblet/application.h"

class cSampleCameraPath;
class cSampleInputScript;
class cSampleRender;

class cSampleApplication : public cApplication
{
public:
    // With a renderer, each frame is drawn through it; with an input script, its held keys join
    // the input of each frame.
    cSampleApplication(int frameLimit, cSampleRender* renderer, cSampleInputScript* inputScript,
                       cSampleCameraPath* cameraPath = nullptr)
        : m_frameLimit(frameLimit), m_renderer(renderer), m_inputScript(inputScript), m_cameraPath(cameraPath)
    {
    }

    int MainLoop() override;
    long OnClose() override;

    int GetFrames() const { return m_frames; }

private:
    void LogKeyEvents();
    void LogControllers();

    int m_frameLimit;
    cSampleRender* m_renderer;
    cSampleInputScript* m_inputScript;
    cSampleCameraPath* m_cameraPath;
    int m_frames = 0;
    bool m_closeRequested = false;
    const char* m_controllerNames[4] = {};
};
