// The input system that reads no device (input switched off, or no window): time, key state and
// the queue keep working, and keys can still be injected with PutKey and PressKey.
#pragma once

#include "quorblet/input.h"

class cNullInputSystem : public cInputSystem
{
public:
    int Init(tWindowHandle window, tInstanceHandle instance) override;
    int Acquire() override;
    int UnAcquire() override;
    int LoadFFScript(const char* name) override;
    int FFPlay(int controller, const char* name) override;
    int FFStop(int controller) override;
};
