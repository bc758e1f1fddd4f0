// The log channel of the model, mesh, skeleton and animation code.
#pragma once

constexpr int MESHMAN_CHANNEL = 23;
