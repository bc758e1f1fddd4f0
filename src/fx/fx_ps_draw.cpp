// cFXPS: drawing, as the tank's quads facing the camera or a plane, or as line sprites from the
// effect to each particle.
#include "fx/fx_ps.h"

#include "quorblet/fx_modifier.h"
#include "quorblet/render.h"

// Shows the particles as Update left them, either as one draw of the whole tank or as line
// sprites. Draw checks that there is something to show, picks the path by m_nDrawType and then
// runs the draw hooks. The line path reads the copies KeepLineCopy took while the tank was locked,
// so it needs no lock of its own.
int cFXPS::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (!m_pParticles || m_nShader == -1) return -1;
    if (m_nPlayState == FX_REMOVED) return 1;
    if (m_nDrawType == PS_DRAW_QUADS)
    {
        if (!render || !render->GetParticleTank(m_nTank) || !m_nParticles) return 0;
        DrawQuads();
    }
    else if (m_nDrawType == PS_DRAW_LINES)
        DrawLines();
    CallModHooks(FX_HOOK_DRAW);
    return 0;
}

void cFXPS::DrawQuads()
{
    cRenderParticleTank* tank = render->GetParticleTank(m_nTank);
    const m4x4 frame = Frame();
    if (m_opt.space == 1) tank->SetTransform(frame);
    switch (m_opt.projection)
    {
    case PS_PROJ_WORLD_XZ:
        tank->SetFacingPlane(zAxis, xAxis);
        break;
    case PS_PROJ_EFFECT_XZ:
        tank->SetFacingPlane(frame.Row(2), frame.Row(0));
        break;
    case PS_PROJ_EFFECT_Z:
    {
        const tVect3 a = -frame.Row(2);
        // b is perpendicular to both the effect's z axis and the line from the camera, so the
        // quads keep that axis and turn about it towards the viewer.
        tVect3 b = Cross(a, m_vPos - render->GetCameraPos());
        VectNor(b);
        tank->SetFacingPlane(a, b);
        break;
    }
    default:
        break;
    }
    tank->SetDrawingParticleCount(m_nParticles);
    tank->Draw(m_nShader);
}

void cFXPS::DrawLines()
{
    if (!render) return;
    const m4x4 frame = Frame();
    for (int i = 0; i < m_nLineCopies; ++i)
    {
        const tLineCopy& line = m_pLineCopy[i];
        const tVect3 end = m_opt.space == 1 ? line.pos * frame : line.pos;
        if (end == m_vPos) continue;
        render->DrawLineSprite(m_vPos, end, line.width, line.width, line.colour, Rectangle(m_pParticles[i]),
                               m_nShader);
    }
}
