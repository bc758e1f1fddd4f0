// What the benchmarks' direct OpenGL references share: an engine camera's view-projection for a
// GL program, and the cleared, depth-tested, unblended state they draw in.
#pragma once

#include "quorblet/render_camera.h"

#include <epoxy/gl.h>

namespace bench
{
// The full product: the engine's own product keeps the last column affine.
inline void ViewProjection(const cRenderCamera& camera, float (&out)[4][4])
{
    const m4x4 &view = camera.GetViewMatrix(), &proj = camera.GetProjMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = view[r][0] * proj[0][c] + view[r][1] * proj[1][c] + view[r][2] * proj[2][c] +
                        view[r][3] * proj[3][c];
}

inline void BeginDirectFrame()
{
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
} // namespace bench
