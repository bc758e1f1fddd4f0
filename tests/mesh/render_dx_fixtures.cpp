// The Direct3D back end's test fixtures (hidden window, device, render globals), built into this
// program too so that meshes draw on the same device the back end's own tests use.
#include "render_dx/dx_fixture.cpp"
#include "render_dx/render_dx_fixture.cpp"
