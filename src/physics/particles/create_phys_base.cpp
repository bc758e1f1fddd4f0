// The particle model factory: a type word's kind bits back to a model.
#include "quorblet/phys_base.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_mov.h"

cPhysBase* CreatePhysBase(uint32_t kind)
{
    // The bits count in the order 1, 4, 8, 2, 32 and the last one set wins: test from the end.
    if (kind & PHYS_KIND_GRID) return new cPhysComplexGrid;
    if (kind & PHYS_KIND_COMPLEX) return new cPhysComplex;
    if (kind & PHYS_KIND_RIGID) return new cPhysMovRigid;
    if (kind & PHYS_KIND_MOV) return new cPhysMov;
    if (kind & PHYS_KIND_BASE) return new cPhysBase;
    return nullptr;
}
