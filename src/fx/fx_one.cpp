// cFXOne: one life, one sphere.
#include "fx/fx_one.h"

#include "quorblet/fx_modifier.h"
#include "quorblet/geometry.h"
#include "quorblet/render.h"

// Starts a new life: the age returns to zero and a fresh length is drawn from the range, so two
// runs can differ.
int cFXOne::Init()
{
    m_fAge = 0.0f;
    m_fLife = RandInRange(m_fLifeMin, m_fLifeMax);
    return 0;
}

int cFXOne::Update(float dt)
{
    ++m_nUpdate;
    // With updating off the call is still counted, but the age stands still and the life cannot
    // run out.
    if (!m_bUpdate) return 0;
    m_fAge += dt;
    return m_fAge >= m_fLife ? 1 : 0;
}

int cFXOne::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    _tSphere sphere;
    MakeSphere(1.0f, sphere);
    sphere.centre = m_vPos;
    if (render) render->DrawSphere(sphere, PackFxColour(m_fColor));
    CallModHooks(FX_HOOK_DRAW);
    return 0;
}
