// cTextureControllerBinkDX: the video texture's movie, its frames copied into the locked texture.
#include "render/dx/texture_controller_bink_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/texture_manager.h"
#include "render/dx/texture_dx.h"

#include <algorithm>

using namespace platform;

namespace
{
// Plays a movie into a texture by decoding one frame at a time and copying it into the locked top
// level. Attach opens the movie through Init and gives the texture its size and flags; once the
// device texture exists, OnTextureInit picks the copy format and shows the first frame. From then
// on Update shows a frame whenever one is due, and Detach ends the playback.
platform::IDirect3DTexture8* DeviceTexture(cTexture* texture)
{
    return texture ? static_cast<IDirect3DTexture8*>(static_cast<cTextureDX*>(texture)->GetDXTexture())
                   : nullptr;
}
} // namespace

cTextureControllerBinkDX::~cTextureControllerBinkDX()
{
    BinkClose(m_hBink);
}

int cTextureControllerBinkDX::Init(cTexture* texture)
{
    cTextureController::Init(texture);
    char found[TEXTURE_PATH_SIZE];
    if (!fileManager || !cTexture::m_pTextureExistsFunction(texture->GetName(), found)) return 0;
    m_hBink = BinkOpen(fileManager->GetFullPath(found), kBinkSoundOff);
    if (!m_hBink) return 0;
    tBinkSummary summary{};
    BinkGetSummary(m_hBink, &summary);
    m_nWidth = int(summary.width);
    m_nHeight = int(summary.height);
    return 1;
}

void cTextureControllerBinkDX::OnTextureInit()
{
    IDirect3DTexture8* texture = DeviceTexture(m_pTexture);
    D3DSURFACE_DESC level0{};
    // Without a described surface the type stays kBinkCopyNone, and CopyFrame then copies nothing.
    if (texture && Succeeded(texture->GetLevelDesc(0, &level0)))
        m_nCopyType = BinkDX8SurfaceType(uint32_t(level0.Format));
    ShowFrame();
}

void cTextureControllerBinkDX::Update(float)
{
    // BinkWait is non-zero while the current frame is not yet due.
    if (!m_hBink || m_bPaused || BinkWait(m_hBink)) return;
    // Taken before ShowFrame, which moves the movie on to the next frame.
    m_nFrame = int(BinkGetCurrentFrame(m_hBink));
    ShowFrame();
}

void cTextureControllerBinkDX::Pause(int paused)
{
    cTextureController::Pause(paused);
    if (m_hBink) BinkPause(m_hBink, paused);
}

void cTextureControllerBinkDX::Rewind()
{
    cTextureController::Rewind();
    if (m_hBink) BinkGoto(m_hBink, 0);
}

void cTextureControllerBinkDX::ShowFrame()
{
    // A frame that does not decode leaves the previous picture; playback goes on. A run of
    // failures is logged once, at its first frame.
    const bool decoded = BinkDoFrame(m_hBink) == 0;
    if (!decoded && !m_bFailing) cDebugSystem::SendToLog(0, "BINK ERROR: %s\n", BinkGetError());
    if (decoded) CopyFrame();
    m_bFailing = !decoded;
    BinkNextFrame(m_hBink);
}

void cTextureControllerBinkDX::CopyFrame()
{
    if (!DeviceTexture(m_pTexture)) return;
    void* bits = nullptr;
    int pitch = 0;
    if (!m_pTexture->Lock(nullptr, &bits, &pitch, 0, 0)) return;
    // A movie taller than its texture must not write past the last row: 480 rows into a texture of
    // 256 copies 256.
    const int rows = std::min(m_nHeight, m_pTexture->GetHeight());
    if (m_nCopyType != kBinkCopyNone)
        BinkCopyToBuffer(m_hBink, bits, pitch, uint32_t(rows), 0, 0, m_nCopyType);
    m_pTexture->Unlock();
}

cTextureControllerBinkDX* cTextureControllerBinkDX::Attach(cTexture* texture)
{
    if (!textureManager) return nullptr;
    auto* video = new cTextureControllerBinkDX;
    // Registration waits until these checks pass, so a refused movie only needs deleting.
    if (!video->Init(texture) || video->m_nWidth <= 0 || video->m_nHeight <= 0)
    {
        delete video;
        return nullptr;
    }
    textureManager->AddTextureController(video);
    texture->SetWidth(video->m_nWidth);
    texture->SetHeight(video->m_nHeight);
    // Frames go into level 0 only, so smaller levels would never get the picture; mipmaps are
    // turned off.
    texture->SetFlags((texture->GetFlags() & ~TEXTURE_MIPMAP) | TEXTURE_VIDEO | TEXTURE_DYNAMIC);
    return video;
}

void cTextureControllerBinkDX::Detach(const cTexture* texture)
{
    if (!textureManager || !(texture->GetFlags() & TEXTURE_VIDEO)) return;
    cTextureController* video = textureManager->GetTextureController(texture);
    if (!video) return;
    // Removed before the delete, so the manager is not left with a dangling pointer.
    textureManager->RemoveTextureController(video);
    delete video;
}
