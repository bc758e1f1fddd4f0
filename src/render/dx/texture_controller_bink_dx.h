// cTextureControllerBinkDX: a movie file decoded frame by frame into an ordinary texture while the
// game runs, silent. The texture manager advances it every frame; the game pauses and rewinds it
// through cTextureController's statics. It owns its movie; the texture it is bound to owns it.
#pragma once

#include "movie/bink.h"
#include "quorblet/texture.h"

class cTextureControllerBinkDX : public cTextureController
{
public:
    cTextureControllerBinkDX() = default;
    ~cTextureControllerBinkDX() override;

    // Binds the texture and opens its file (found by the texture-file lookup); 0 when the file is
    // missing or is no movie.
    int Init(cTexture* texture) override;
    // Picks the copy for the texture's surface, then shows the first frame.
    void OnTextureInit() override;
    // Shows the next frame when its time has come; nothing while paused.
    void Update(float timeStep) override;
    void Pause(int paused) override;
    void Rewind() override;
    virtual int GetWidth() const { return m_nWidth; }
    virtual int GetHeight() const { return m_nHeight; }

    // Makes the video controller of a texture whose file is a movie and registers it with the
    // texture manager; the texture takes the movie's size and the video flags. Null (nothing
    // changed) when the movie does not open or has no picture.
    static cTextureControllerBinkDX* Attach(cTexture* texture);
    // Unregisters and deletes the controller bound to the texture, when there is one.
    static void Detach(const cTexture* texture);

private:
    // Decodes the current frame, copies it into the texture and moves on to the next.
    void ShowFrame();
    void CopyFrame();

    tBinkHandle m_hBink = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nCopyType = kBinkCopyNone;
    bool m_bFailing = false; // the last frame did not decode
};
