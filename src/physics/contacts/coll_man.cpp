// The contact generator's list of geometries: adding, removing, creating and deleting them.
#include "quorblet/coll_man.h"

#include "quorblet/debug_system.h"

// Keeps geometries in a singly linked list threaded through the geometries themselves, newest
// first. Adopt and Unlink keep the links, the owner pointer and the count in step, and the other
// methods go through them. A geometry is in one list at most. m_bManaged marks those that Clean
// deletes; the rest are only unlinked.
COLLISION_BRUTE::cCollMan* g_pPhysCollMan = nullptr;

namespace COLLISION_BRUTE
{
cCollMan::~cCollMan()
{
    Clean();
}

bool cCollMan::Holds(const cCollMan* manager) const
{
    if (manager == this) return true;
    for (const cCollGeom* g = m_pFirst; g; g = g->GetNext())
    {
        const auto* compound = dynamic_cast<const cCollComplex*>(g);
        if (compound && compound->Holds(manager)) return true;
    }
    return false;
}

int cCollMan::AddGeom(cCollGeom* geometry)
{
    if (!geometry) return -1;
    const auto* compound = dynamic_cast<const cCollComplex*>(geometry);
    // A cycle of compounds would make the recursion in Holds, GetBound and Save endless.
    if (compound && compound->Holds(this))
    {
        cDebugSystem::SendToLog(COLL_LOG_CHANNEL, "A compound geometry may not contain itself; not added\n");
        return -1;
    }
    if (geometry->m_pOwner) geometry->m_pOwner->RemoveGeom(geometry);
    // Read after the removal above, which may have lowered it: adding again one of this manager's
    // 3 geometries returns 2. The result is a count, not the geometry's id.
    const int before = m_nGeoms;
    Adopt(geometry);
    return before;
}

cCollGeom* cCollMan::Adopt(cCollGeom* geometry)
{
    geometry->m_pNext = m_pFirst;
    m_pFirst = geometry;
    // Ids come from a counter that removal does not turn back, so a geometry added again gets a
    // new one.
    geometry->m_id = m_nNextId++;
    geometry->m_pOwner = this;
    ++m_nGeoms;
    return geometry;
}

void cCollMan::Unlink(cCollGeom* geometry)
{
    // Walking the links rather than the nodes lets the head be removed like any other entry.
    for (cCollGeom** link = &m_pFirst; *link; link = &(*link)->m_pNext)
    {
        if (*link != geometry) continue;
        *link = geometry->m_pNext;
        geometry->m_pNext = nullptr;
        geometry->m_pOwner = nullptr;
        --m_nGeoms;
        return;
    }
}

void cCollMan::RemoveGeom(cCollGeom* geometry)
{
    if (geometry && geometry->m_pOwner == this) Unlink(geometry);
}

void cCollMan::DestroyCollGeom(cCollGeom* geometry)
{
    if (!geometry) return;
    // If another manager owns the geometry this does nothing, and the geometry's destructor
    // unlinks it there.
    RemoveGeom(geometry);
    delete geometry;
}

cCollGeom* cCollMan::FindGeomId(int id) const
{
    for (cCollGeom* g = m_pFirst; g; g = g->GetNext())
        if (g->GetId() == id) return g;
    return nullptr;
}

void cCollMan::Clean()
{
    while (cCollGeom* g = m_pFirst)
    {
        // Unlinking first clears the owner, so the destructor does not call back into this list.
        Unlink(g);
        if (g->m_bManaged) delete g;
    }
}

cCollBox* cCollMan::CreateCollBox()
{
    return static_cast<cCollBox*>(CreateCollGeom(GEOM_BOX, 1));
}

cCollSphere* cCollMan::CreateCollSphere()
{
    return static_cast<cCollSphere*>(CreateCollGeom(GEOM_SPHERE, 1));
}

cCollCylinder* cCollMan::CreateCollCylinder()
{
    return static_cast<cCollCylinder*>(CreateCollGeom(GEOM_CYLINDER, 1));
}

cCollTxGeom* cCollMan::CreateCollTransform()
{
    auto* geometry = new cCollTxGeom;
    geometry->m_bManaged = true;
    Adopt(geometry);
    return geometry;
}

cCollGeom* cCollMan::CreateCollGeom(uint32_t type, int add)
{
    cCollGeom* geometry;
    switch (type)
    {
    case GEOM_BOX:
        geometry = new cCollBox;
        break;
    case GEOM_SPHERE:
        geometry = new cCollSphere;
        break;
    case GEOM_CYLINDER:
        geometry = new cCollCylinder;
        break;
    default:
        return nullptr;
    }
    // Without add the geometry has no owner and is unmanaged, so the caller must delete it or hand
    // it on.
    if (!add) return geometry;
    geometry->m_bManaged = true;
    return Adopt(geometry);
}
} // namespace COLLISION_BRUTE
