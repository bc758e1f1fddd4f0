// PlayBinkMovie: each frame decoded into a locked texture, drawn with a sprite, and flipped.
#include "render/dx/play_bink_movie.h"

#include "d3dx8/d3dx8.h"
#include "movie/bink.h"
#include "movie/skip_messages.h"
#include "quorblet/debug_system.h"
#include "render/dx/render_dx.h"
#include "window/window.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace platform;

namespace
{
using tClock = std::chrono::steady_clock;
constexpr int kAppChannel = LOG_CHANNEL_APP;

// One movie on the device: the open movie, a texture of its size with the copy for that
// texture's surface, and the sprite that draws it. Everything is released with the object.
class cFullScreenMovie
{
public:
    cFullScreenMovie() = default;
    ~cFullScreenMovie();
    cFullScreenMovie(const cFullScreenMovie&) = delete;
    cFullScreenMovie& operator=(const cFullScreenMovie&) = delete;

    bool Open(const char* file);
    // Decodes the current frame and makes the next one current; false when the frame does not
    // decode, so the movie cannot go on (logged, naming the file, unless it was the last frame).
    bool Decode();
    bool Lock() { return Succeeded(m_pTexture->LockRect(0, &m_locked, nullptr, 0)); }
    void CopyAndUnlock();
    // The frame on the device's frame, scaled from the movie's size to the rectangle.
    void Present(const tRect& rect);
    void WaitForNextFrame() const
    {
        while (BinkWait(m_hBink))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The frame just decoded was the movie's last.
    bool ShownLast() const { return m_nShown == m_nFrames; }

private:
    bool CreateTexture();

    tBinkHandle m_hBink = nullptr;
    IDirect3DTexture8* m_pTexture = nullptr;
    ID3DXSprite* m_pSprite = nullptr;
    D3DLOCKED_RECT m_locked{};
    int m_nCopyType = kBinkCopyNone;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nFrames = 0;
    uint32_t m_nShown = 0;
};

cFullScreenMovie::~cFullScreenMovie()
{
    if (m_pSprite) m_pSprite->Release();
    if (m_pTexture) m_pTexture->Release();
    BinkClose(m_hBink);
}

bool cFullScreenMovie::Open(const char* file)
{
    m_hBink = BinkOpen(file, kBinkSoundOff);
    if (!m_hBink) return false;
    tBinkSummary summary{};
    BinkGetSummary(m_hBink, &summary);
    m_nWidth = summary.width;
    m_nHeight = summary.height;
    m_nFrames = summary.frames;
    return CreateTexture() && Succeeded(D3DXCreateSprite(cRenderDX::m_d3dd, &m_pSprite));
}

bool cFullScreenMovie::CreateTexture()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (Failed(device->CreateTexture(m_nWidth, m_nHeight, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &m_pTexture)) &&
        Failed(
            device->CreateTexture(m_nWidth, m_nHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &m_pTexture)))
        return false;
    IDirect3DSurface8* level0 = nullptr;
    if (Failed(m_pTexture->GetSurfaceLevel(0, &level0))) return false;
    D3DSURFACE_DESC desc{};
    level0->GetDesc(&desc);
    level0->Release();
    m_nCopyType = BinkDX8SurfaceType(uint32_t(desc.Format));
    return true;
}

bool cFullScreenMovie::Decode()
{
    m_nShown = BinkGetCurrentFrame(m_hBink);
    if (BinkDoFrame(m_hBink) != 0)
    {
        // A decoder that runs dry at the last frame has played the movie to its end.
        if (m_nShown < m_nFrames)
            cDebugSystem::SendToLog(kAppChannel, "Movie stops at frame %u of %u: %s\n", m_nShown, m_nFrames,
                                    BinkGetError());
        return false;
    }
    BinkNextFrame(m_hBink);
    return true;
}

void cFullScreenMovie::CopyAndUnlock()
{
    if (m_nCopyType != kBinkCopyNone)
        BinkCopyToBuffer(m_hBink, m_locked.pBits, m_locked.Pitch, m_nHeight, 0, 0, m_nCopyType);
    m_pTexture->UnlockRect(0);
}

void cFullScreenMovie::Present(const tRect& rect)
{
    render->Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, 0, 0);
    if (!render->BeginFrame()) return;
    const D3DXVECTOR2 scale = {float(rect.right - rect.left) / float(m_nWidth),
                               float(rect.bottom - rect.top) / float(m_nHeight)};
    const D3DXVECTOR2 at = {float(rect.left), float(rect.top)};
    m_pSprite->Draw(m_pTexture, nullptr, &scale, nullptr, 0.0f, &at, 0xFFFFFFFF);
    render->EndFrame();
    render->Flip();
}

bool IsSkipMessage(unsigned message)
{
    return message == movie::WM_KEYUP || message == movie::WM_LBUTTONUP || message == movie::WM_RBUTTONUP;
}

// Handles the window's pending messages: the skip messages are swallowed, the rest dispatched.
// Messages of other windows and of none (the quit request) stay queued for the game, and so does
// a new window size: following it rebuilds the device, which the movie is drawing on. True when
// a skip came after the minimum time.
bool PumpMessages(tWindowHandle window, bool skippable)
{
    bool stop = false;
    std::vector<tMessage> others;
    tMessage message{};
    while (PeekMessage(message, true))
    {
        if (message.window != window || message.message == WM_SIZE)
            others.push_back(message);
        else if (IsSkipMessage(message.message))
            stop |= skippable;
        else
            DispatchMessage(message);
    }
    for (const tMessage& other : others)
        PostMessage(other.window, other.message, other.wParam, other.lParam);
    return stop;
}
} // namespace

int PlayBinkMovie(const char* file, tWindowHandle window, const tRect& rect, float minSeconds, int,
                  tMovieAbortCallback abort)
{
    if (!cRenderDX::m_d3dd || !render) return 0;
    cFullScreenMovie movie;
    if (!movie.Open(file)) return 0;
    const movie::cSkipMessages skipMessages(window);
    const tClock::time_point start = tClock::now();
    const double minMilliseconds = double(minSeconds) * 1000.0;
    if (!movie.Decode() || !movie.Lock()) return 0;
    for (;;)
    {
        movie.CopyAndUnlock();
        movie.Present(rect);
        if (movie.ShownLast()) break;
        const double elapsed = std::chrono::duration<double, std::milli>(tClock::now() - start).count();
        const bool skippable = elapsed > minMilliseconds;
        if (skippable && abort && abort()) break;
        if (PumpMessages(window, skippable)) break;
        movie.WaitForNextFrame();
        if (!movie.Decode()) break;
        if (!movie.Lock()) return 0;
    }
    return 1;
}
