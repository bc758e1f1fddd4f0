// A manager with bodies and a contact cache, for tests of the contact generator's step.
#pragma once

#include "contact_fixtures.h"

#include <deque>
#include <vector>

namespace contact_test
{
class cContactScene
{
public:
    // The contacts are sized once, before their addresses are taken; growing the vector later
    // would leave the cache pointing at freed memory.
    explicit cContactScene(int cacheSize = 64) : m_contacts(cacheSize)
    {
        for (auto& contact : m_contacts)
            m_cache.push_back(&contact);
    }

    cPhysObject* Body(const tPose& pose)
    {
        // A deque keeps earlier elements in place when it grows at the end, so body pointers
        // already handed out stay valid.
        m_bodies.emplace_back();
        Place(m_bodies.back(), pose);
        return &m_bodies.back();
    }
    cCollBox* Box(const tVect3& dims, cPhysObject* body)
    {
        cCollBox* box = man.CreateCollBox();
        box->SetDims(dims);
        box->AttachBody(body);
        return box;
    }
    cCollSphere* Sphere(float radius, cPhysObject* body)
    {
        cCollSphere* sphere = man.CreateCollSphere();
        sphere->SetRadius(radius);
        sphere->AttachBody(body);
        return sphere;
    }
    cCollCylinder* Cylinder(float radius, float length, int axis, cPhysObject* body)
    {
        cCollCylinder* cylinder = man.CreateCollCylinder();
        cylinder->SetRadius(radius);
        cylinder->SetLength(length);
        cylinder->SetAxis(axis);
        cylinder->AttachBody(body);
        return cylinder;
    }
    // Runs the step's test; the contacts written.
    int Test(int maximum = -1)
    {
        // A negative maximum means the whole cache, while 0 is passed on as 0. A larger one is not
        // clamped, so it must not exceed the cache size.
        int count = 0;
        man.TestGeoms(m_cache.data(), count, maximum < 0 ? int(m_cache.size()) : maximum);
        return count;
    }
    // The index must be below the count the last Test() returned; a later run writes into the same
    // entries.
    const tPhysContactGeomParam& Contact(int i) { return *m_cache[i]->GetGeomParam(); }

    cCollMan man;

private:
    std::deque<cPhysObject> m_bodies;
    std::vector<PHYSICS::cPhysJointContact> m_contacts;
    std::vector<PHYSICS::cPhysJointContact*> m_cache;
};
} // namespace contact_test
