// The sample game's application: one frame per pass of the message loop, reading the input
// system and logging every key and controller event. It ends after a given number of frames
// (0: no limit), on Escape, or when the window is closed.
#pragma once

#include "quorblet/application.h"

class cSampleApplication : public cApplication
{
public:
    explicit cSampleApplication(int frameLimit) : m_frameLimit(frameLimit) {}

    int MainLoop() override;
    long OnClose() override;

    int GetFrames() const { return m_frames; }

private:
    void LogKeyEvents();
    void LogControllers();

    int m_frameLimit;
    int m_frames = 0;
    bool m_closeRequested = false;
    const char* m_controllerNames[4] = {};
};
