// cFXOne ("CFXONE"): the smallest complete effect, for testing the effect pipeline. It lives for
// one life drawn from its life range and draws a sphere of radius 1 in its colour at its position;
// commands have no effect on it.
#pragma once

#include "fx/fx_colour.h"

#include "quorblet/fx_base.h"

class cFXOne : public cFXBase
{
public:
    cFXOne() { m_nClassId = CLASSID_CFXONE; }

    int Init() override;
    void Destroy() override {}
    // 1 once the age has reached the life; the status is not consulted.
    int Update(float dt) override;
    int Draw() override;

    // Red, green, blue, alpha in 0 to 1.
    float m_fColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
