// What a model part uses of the body state machine it owns, which turns body commands into clip
// changes: the machine classes ("BodyStateMachine" and "ScriptedBodyStateMachine", made through
// the model class registry, every one derived from cBodyStateMachine) and their factory.
#pragma once

#include "quorblet/body_state_machine.h"
