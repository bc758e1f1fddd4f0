// The stripifier tests' triangle lists of several shapes, built into this program too so that
// meshes are stripped over the same shapes.
#include "model/strips_meshes.cpp"
