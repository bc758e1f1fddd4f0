// When the renderer's registrations run at library load. Pools come first (QB_POOL_INIT_PRIORITY),
// then the render core's registrations, then those of the devices' back ends, each group in the
// order its one file lists them: the order does not depend on how the linker places the files.
#pragma once

#define QB_RENDER_CORE_INIT_PRIORITY __attribute__((init_priority(210)))
#define QB_RENDER_DEVICE_INIT_PRIORITY __attribute__((init_priority(220)))
