// The sample level's lights, run as a game runs them: the light engine's clock advanced every
// frame and each static light's appearance brought up to it (a flickering lamp goes on and off),
// objects lit by the nearest lights (the light engine's choice per object box), and the dynamic
// lights' spots drawn with a soft round texture. Console commands: "lighttime SECONDS" stops the
// clock at a time (for checked shots; a negative time lets it run again), "vertexlight 0|1"
// turns the per-object light choice off and on, "lightstats" prints the clock, which static lights
// are on, the dynamic lights of the last frame and how many lights the last object drawn got.
#pragma once

#include "quorblet/class.h"

#include <string>

class cSampleLights : public cClass
{
public:
    cSampleLights() = default;
    ~cSampleLights() override;
    cSampleLights(const cSampleLights&) = delete;
    cSampleLights& operator=(const cSampleLights&) = delete;

    // Needs the render interface (its light engine) and the shader manager.
    void Start(const std::string& dataFolder);
    void Update(float seconds);
    void Stop();

private:
    void SetClock(const char* seconds);
    void SetVertexLight(const char* on);
    void PrintStats();
    void ApplyClock();

    bool m_started = false;
    float m_time = 0.0f;
    bool m_clockStopped = false;
    int m_decalShader = -1;
    int m_savedCastLights = 0;
    int m_savedVertexLight = 1;
};
