// The force feedback of one controller: a spring condition and up to four periodic effects, set
// from tForceParams. Only what changed since the last params is sent; a gamepad only keeps the
// params. Effects that fail are logged and leave their slot empty.
#pragma once

#include "quorblet/input.h"

#include "input/direct_input.h"

#include <memory>

class cForceFeedback
{
public:
    cForceFeedback();

    // Reads which effects the device has; false when it has none. Before Setup nothing is sent.
    bool Setup(platform::iEffectTarget& target, bool gamepad);
    void Apply(const tForceParams& params);
    // Starts the spring again (after the controller was acquired).
    void Start();

private:
    void ApplySpring(const tForceParams& params);
    void ApplyPeriodic(int slot, const tForceParams::tPeriodic& entry);
    std::unique_ptr<platform::cForceEffect> Create(platform::tEffectKind kind,
                                                   const platform::tEffectParams& params);

    platform::iEffectTarget* m_target;
    bool m_bGamepad;
    bool m_bCondition; // the device has the spring condition
    std::unique_ptr<platform::cForceEffect> m_periodic[4];
    std::unique_ptr<platform::cForceEffect> m_spring;
    tForceParams m_params;
};
