// cRender: the block that carries every managed resource, the gamma, fog, targets, camera and
// lights across a device reset. The block stays in memory, so a pointer (buffer source, target
// window) takes eight bytes.
#include "quorblet/render.h"
#include "render/device/reset_block.h"

#include <algorithm>
#include <cstring>

namespace
{
// Handle, type and size take 12 bytes and the source pointer 8, which makes 20 for each buffer.
constexpr unsigned kBufferRecordBytes = 3 * 4 + sizeof(void*);
// Handle, particle count, drawing count and the two centre coordinates.
constexpr unsigned kTankHeaderBytes = 5 * 4;
// Must equal the sum of the five channel sizes in kChannelOrder, because Precache writes by that
// table while GetPrecacheSize and the skip in Restore count with this constant.
constexpr unsigned kParticleBytes = 11 * 4;
// Width, height, the depth flag and four viewport floats, plus the window pointer.
constexpr unsigned kTargetRecordBytes = 7 * 4 + sizeof(void*);
// Tank count, nine gamma values, four fog words and the target count.
constexpr unsigned kFixedBytes = 60;
// Light count, ambient colour, four light slots and the two debug switches, with a spare word.
constexpr unsigned kLightBytes = 436;

// Particle channels in the order the block holds them.
constexpr _tRenderParticleTankFlag kChannelOrder[] = {
    RENDER_PTANK_POSITION, RENDER_PTANK_SIZE, RENDER_PTANK_UVRECT, RENDER_PTANK_COLOR, RENDER_PTANK_ANGLE};

// Every channel of a tank locked at once: a pointer and stride per channel (null when the lock
// failed).
struct tTankChannels
{
    tRenderParticleTankLockData lock[RENDER_PTANK_CHANNELS];

    // Takes the locks but has no destructor to release them, so the user of the object calls
    // Unlock on the tank when done.
    explicit tTankChannels(cRenderParticleTank& tank)
    {
        for (int channel = 0; channel < RENDER_PTANK_CHANNELS; ++channel)
            if (!tank.Lock(static_cast<_tRenderParticleTankFlag>(channel), lock[channel])) lock[channel] = {};
    }
    unsigned char* At(_tRenderParticleTankFlag channel, int particle) const
    {
        const tRenderParticleTankLockData& l = lock[channel];
        // The index is widened before the multiplication, so large tanks do not overflow int.
        // Particle 3 with a stride of 12 starts 36 bytes in.
        return l.data ? static_cast<unsigned char*>(l.data) + static_cast<std::ptrdiff_t>(particle) * l.stride
                      : nullptr;
    }
};
} // namespace

// Buffers held by a tank are left out of the buffer records, since Restore brings tanks back
// through CreateParticleTank.
bool cRender::BelongsToParticleTank(int bufferHandle) const
{
    for (int index = 0; index < GetNumParticleTankList(); ++index)
    {
        cRenderParticleTank* tank = (*m_pParticleTanks)[index];
        if (tank && (tank->GetVertexBuffer() == bufferHandle || tank->GetIndexBuffer() == bufferHandle))
            return true;
    }
    return false;
}

int cRender::CountSavedBuffers() const
{
    int count = 0;
    // This condition must match the one that skips buffers in Precache, as the count is written
    // ahead of the records.
    for (int handle = 0; handle < GetNumBufferList(); ++handle)
        if ((*m_pBuffers)[handle] && !BelongsToParticleTank(handle)) ++count;
    return count;
}

// Must add up to what Precache writes. Two saved buffers, one tank of 10 particles and one extra
// target give 4 + 40 + 60 + 20 + 440 + 36 = 600 bytes, plus the camera and light parts.
unsigned cRender::GetPrecacheSize()
{
    unsigned size = 4 + kBufferRecordBytes * CountSavedBuffers() + kFixedBytes;
    for (int handle = 0; handle < GetNumParticleTankList(); ++handle)
        if (cRenderParticleTank* tank = (*m_pParticleTanks)[handle])
            size += kTankHeaderBytes + kParticleBytes * tank->GetNumParticles();
    size += kTargetRecordBytes * std::max(0, GetTargetsCount() - 1);
    return size + m_camera.GetPreCacheSize() + kLightBytes;
}

// The order of the writes is the format: Restore takes the same fields with the same types in the
// same order. The block must hold GetPrecacheSize bytes, with no change to the resources between
// the two calls.
void cRender::Precache(unsigned char* block)
{
    cResetBlockWriter out(block);
    out.Put<int32_t>(CountSavedBuffers());
    for (int handle = 0; handle < GetNumBufferList(); ++handle)
    {
        cRenderBuffer* buffer = (*m_pBuffers)[handle];
        if (!buffer || BelongsToParticleTank(handle)) continue;
        out.Put<int32_t>(handle);
        out.Put<int32_t>(buffer->GetType());
        out.Put<int32_t>(buffer->GetSize());
        // Only the pointer is saved, so the source memory has to outlive the reset.
        out.Put(buffer->GetSource());
    }

    // Restore expects this many records, so the counter must agree with the number of occupied
    // slots that the loop writes.
    out.Put<int32_t>(m_nParticleTanks);
    for (int handle = 0; handle < GetNumParticleTankList(); ++handle)
    {
        cRenderParticleTank* tank = (*m_pParticleTanks)[handle];
        if (!tank) continue;
        out.Put<int32_t>(handle);
        out.Put<int32_t>(tank->GetNumParticles());
        out.Put<int32_t>(tank->GetDrawingParticleCount());
        out.Put(tank->GetCenter().x);
        out.Put(tank->GetCenter().y);
        const tTankChannels channels(*tank);
        // The data is interleaved: all channels of one particle, then those of the next.
        for (int particle = 0; particle < tank->GetNumParticles(); ++particle)
            for (_tRenderParticleTankFlag channel : kChannelOrder)
                out.PutBytes(channels.At(channel, particle), g_RenderParticleTankChannelSize[channel]);
        tank->Unlock();
    }

    for (const float* values : {m_gamma, m_brightness, m_contrast})
        out.PutBytes(values, 3 * sizeof(float));
    out.Put<int32_t>(m_bFog);
    out.Put(m_fFogStart);
    out.Put(m_fFogEnd);
    out.Put<uint32_t>(m_nFogColor);

    // Entry 0 is left out, so with three targets two records follow.
    out.Put<int32_t>(std::max(0, GetTargetsCount() - 1));
    for (int index = 1; index < GetTargetsCount(); ++index)
    {
        const cRenderTarget& target = (*m_pTargets)[index];
        out.Put<int32_t>(target.width);
        out.Put<int32_t>(target.height);
        out.Put(target.window);
        // The surface itself is not saved, only whether there was one, so that CreateTarget can
        // make a new one.
        out.Put<int32_t>(target.depthSurface != nullptr);
        out.Put(target.viewport);
    }

    unsigned char cameraBlock[cRenderCamera::PRECACHE_SIZE];
    m_camera.Precache(cameraBlock);
    // GetPrecacheSize counts this part through m_camera.GetPreCacheSize(), which has to equal
    // PRECACHE_SIZE.
    out.PutBytes(cameraBlock, sizeof cameraBlock);

    out.Put<int32_t>(m_nLights);
    out.Put<uint32_t>(m_nAmbient);
    out.PutBytes(m_lights, sizeof m_lights);
    out.Put<int32_t>(m_bShowTris);
    out.Put<int32_t>(m_bShowNormals);
}

void cRender::Restore(unsigned char* block)
{
    cResetBlockReader in(block);
    const int buffers = in.Take<int32_t>();
    for (int record = 0; record < buffers; ++record)
    {
        // Each field is taken in its own statement because C++ does not fix the order in which
        // call arguments are evaluated.
        const int handle = in.Take<int32_t>();
        const auto type = static_cast<_tRenderBufferType>(in.Take<int32_t>());
        const int size = in.Take<int32_t>();
        CreateBuffer(handle, type, in.Take<void*>(), size);
    }
    // The saved number is what counts in the end, whatever the creations did to the counter.
    m_nBuffers = buffers;

    const int tanks = in.Take<int32_t>();
    for (int record = 0; record < tanks; ++record)
    {
        const int handle = in.Take<int32_t>();
        const int particles = in.Take<int32_t>();
        int drawing = in.Take<int32_t>();
        tVect2 centre;
        centre.x = in.Take<float>();
        centre.y = in.Take<float>();
        CreateParticleTank(handle, particles);
        cRenderParticleTank* tank = GetNumParticleTankList() > handle ? (*m_pParticleTanks)[handle] : nullptr;
        if (!tank)
        {
            // Steps over the particle data of a tank that could not be created, 440 bytes for 10
            // particles, so that the next record is read from its start.
            in.Skip(kParticleBytes * particles);
            continue;
        }
        tank->SetDrawingParticleCount(drawing);
        tank->SetCenter(centre);
        const tTankChannels channels(*tank);
        for (int particle = 0; particle < particles; ++particle)
            for (_tRenderParticleTankFlag channel : kChannelOrder)
                in.TakeBytes(channels.At(channel, particle), g_RenderParticleTankChannelSize[channel]);
        tank->Unlock();
    }
    m_nParticleTanks = tanks;

    for (float* values : {m_gamma, m_brightness, m_contrast})
        in.TakeBytes(values, 3 * sizeof(float));
    // Runs after all three arrays are read, and only where the device has a gamma ramp.
    if (m_caps.word[RENDER_CAP_GAMMA_RAMP]) ApplyGamma();
    m_bFog = in.Take<int32_t>();
    m_fFogStart = in.Take<float>();
    m_fFogEnd = in.Take<float>();
    m_nFogColor = in.Take<uint32_t>();

    const int targets = in.Take<int32_t>();
    for (int record = 0; record < targets; ++record)
    {
        cRenderTarget target;
        const int width = in.Take<int32_t>();
        const int height = in.Take<int32_t>();
        const tWindowHandle window = in.Take<tWindowHandle>();
        const int withDepth = in.Take<int32_t>();
        target.viewport = in.Take<tRenderRect<float>>();
        // Records come in ascending index order, so the targets are created again in their old
        // sequence.
        CreateTarget(width, height, window, target, withDepth);
    }

    m_camera.Restore(const_cast<unsigned char*>(in.At()));
    // The camera reads straight from the block without moving the reader, so its bytes are skipped
    // here.
    in.Skip(cRenderCamera::PRECACHE_SIZE);

    const int lights = in.Take<int32_t>();
    m_nAmbient = in.Take<uint32_t>();
    in.TakeBytes(m_lights, sizeof m_lights);
    // The lists by type are not in the block. They are rebuilt from m_lights, which must be read
    // first.
    ApplyLights(lights);
    m_bShowTris = in.Take<int32_t>();
    m_bShowNormals = in.Take<int32_t>();
}
