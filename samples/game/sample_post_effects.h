// The sample's post-processing: the console commands "bloom" and "dof" turn the bloom and the
// depth-of-field pipelines on and off over the game's frame. Both read the post-processing
// texture, so the device is started with post-processing on.
#pragma once

class cRenderPipeline;

class cSamplePostEffects
{
public:
    cSamplePostEffects() = default;
    ~cSamplePostEffects();
    cSamplePostEffects(const cSamplePostEffects&) = delete;
    cSamplePostEffects& operator=(const cSamplePostEffects&) = delete;

    // After the device and the console exist.
    void Start();
    // Runs the effects that are on over the frame drawn so far.
    void Apply();
    // Before the device goes.
    void Stop();

private:
    // The commands reach the started instance (one at a time).
    static void BloomCommand();
    static void DepthOfFieldCommand();
    static cSamplePostEffects* s_pStarted;

    cRenderPipeline* m_pBloom = nullptr;
    cRenderPipeline* m_pDepthOfField = nullptr;
    bool m_bBloom = false;
    bool m_bDepthOfField = false;
};
