// The resources of the device that draws nothing (cRenderNULL): buffers and particle tanks that
// keep their records and channels in memory, and shaders, passes and textures that are kept as
// data and set no device state. Each class draws from a pool named after it.
#pragma once

#include "quorblet/render_resources.h"
#include "quorblet/shader.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture.h"

// A buffer record with no storage: kind, source and count only (element size 0, so its memory
// size is 0). A lock hands out a scratch block of the locked elements, freed by Unlock, for
// callers that write through the pointer.
class cRenderBufferNULL : public cRenderBuffer
{
    QB_POOLED_CLASS()

public:
    static cRenderBufferNULL* Create() { return new cRenderBufferNULL; }

    ~cRenderBufferNULL() override;
    void Destroy() override { delete this; }
    void Init(int kind, void* source, int count) override;
    // count 0 locks from offset to the end.
    int Lock(void** data, int offset, int count) override;
    void Unlock() override;

private:
    cRenderBufferNULL() = default;

    void* m_pLockBlock = nullptr;
};

// The five particle channels as heap arrays and nothing else: no buffers, nothing drawn.
class cRenderParticleTankNULL : public cRenderParticleTank
{
    QB_POOLED_CLASS()

public:
    static cRenderParticleTankNULL* Create() { return new cRenderParticleTankNULL; }

    ~cRenderParticleTankNULL() override;
    cRenderParticleTankNULL(const cRenderParticleTankNULL&) = delete;
    cRenderParticleTankNULL& operator=(const cRenderParticleTankNULL&) = delete;

    void Destroy() override { delete this; }
    // Channels zeroed, so that a tank saved before anything was written saves zeros.
    void Init(int particleCount) override;
    int Lock(_tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock) override;
    void SetCenter(tVect2& centre) override { m_center = centre; }
    void SetDrawingParticleCount(int count) override { m_nDrawingParticles = count; }

private:
    cRenderParticleTankNULL() = default;

    unsigned char* m_channels[RENDER_PTANK_CHANNELS] = {};
};

// Compiles like any shader; sets no states.
class cShaderNULL : public cShader
{
    QB_POOLED_CLASS()

public:
    static cShader* InstanceShaderNULL() { return new cShaderNULL; }

    void Destroy() override { delete this; }
    void SetStates() override {}

private:
    cShaderNULL() = default;
};

class cShaderPassNULL : public cShaderPass
{
    QB_POOLED_CLASS()

public:
    static cShaderPass* InstanceShaderPassNULL() { return new cShaderPassNULL; }

    void Destroy() override { delete this; }
    void SetStates() override {}
    void Compile() override {}

private:
    cShaderPassNULL() = default;
};

// The texture's description (name, size, flags, source) is kept; no pixels are, so nothing can
// be locked.
class cTextureNULL : public cTexture
{
    QB_POOLED_CLASS()

public:
    static cTexture* InstanceTextureNULL() { return new cTextureNULL; }

    using cTexture::Load;
    void Destroy() override { delete this; }
    void Load() override {}
    void Reload() override {}
    int Unlock() override { return 0; }

private:
    cTextureNULL() = default;
};
