// cTextureController: the base of animated texture sources and the game's controls of the one
// constructed last.
#include "quorblet/texture.h"

cTextureController* cTextureController::m_singleton = nullptr;

cTextureController::cTextureController()
{
    m_singleton = this;
}

cTextureController::~cTextureController()
{
    m_singleton = nullptr;
}

int cTextureController::Init(cTexture* texture)
{
    m_pTexture = texture;
    return 1;
}

void cTextureController::s_Pause(int paused)
{
    if (m_singleton) m_singleton->Pause(paused);
}

void cTextureController::s_Rewind()
{
    if (m_singleton) m_singleton->Rewind();
}

int cTextureController::s_GetCurrentFrame()
{
    return m_singleton ? m_singleton->GetFrame() : -1;
}
