// The particle model factory: a type word's kind bits back to a model.
#include "quorblet/phys_base.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_mov.h"

cPhysBase* CreatePhysBase(uint32_t kind)
{
    // The bits are tested in this order and the last one set decides.
    if (kind & PHYS_KIND_GRID) return new cPhysComplexGrid;
    if (kind & PHYS_KIND_COMPLEX) return new cPhysComplex;
    if (kind & PHYS_KIND_RIGID) return new cPhysMovRigid;
    if (kind & PHYS_KIND_MOV) return new cPhysMov;
    if (kind & PHYS_KIND_BASE) return new cPhysBase;
    return nullptr;
}
