// cRenderDX: the device's own managed buffers, particle tanks and shared z-buffers.
#include "render/dx/render_dx.h"

#include "render/dx/dx_tables.h"
#include "render/dx/render_buffer_dx.h"
#include "render/dx/render_particle_tank_dx.h"

using namespace platform;

// Makes device-side objects and files them under slots picked by the caller. Each create method
// first checks for a device, builds and fills its object, and hands it to the matching Place
// method last, so an early return leaves the slot untouched. Z-buffers are kept as plain records
// around a surface, which ReleaseZBuffer gives back.
void cRenderDX::CreateBuffer(int slot, _tRenderBufferType type, void* source, int size)
{
    if (NoDevice("CreateBuffer")) return;
    cRenderBufferDX* buffer = cRenderBufferDX::Create(this);
    if (!buffer) return;
    buffer->Init(size, source, type);
    PlaceBuffer(slot, buffer);
}

void cRenderDX::CreateParticleTank(int slot, int particleCount)
{
    if (NoDevice("CreateParticleTank")) return;
    cRenderParticleTankDX* tank = cRenderParticleTankDX::Create(this);
    if (!tank) return;
    tank->Init(particleCount);
    PlaceParticleTank(slot, tank);
}

// Every shared z-buffer is of the device's depth format, whatever format is asked for.
void cRenderDX::CreateZBuffer(int slot, int width, int height, _tRenderPixelFormat format)
{
    if (NoDevice("CreateZBuffer")) return;
    // Starts as null, so if the device refuses the surface the record is still placed, with a null
    // handle that ReleaseZBuffer accepts.
    IDirect3DSurface8* surface = nullptr;
    m_d3dd->CreateDepthStencilSurface(UINT(width), UINT(height), g_DXPixelFormat[m_params.word[RPARAM_DEPTH]],
                                      D3DMULTISAMPLE_NONE, &surface);
    cRenderZBuffer record;
    record.handle = surface;
    record.width = width;
    record.height = height;
    record.references = 1;
    // Keeps the format that was asked for, which can differ from the format of the surface.
    record.format = format;
    PlaceZBuffer(slot, record);
}

void cRenderDX::ReleaseZBuffer(void* surface)
{
    if (surface) static_cast<IDirect3DSurface8*>(surface)->Release();
}
