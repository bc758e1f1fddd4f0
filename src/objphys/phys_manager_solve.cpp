// cPhysManager: the collision records of a step, their filters, and answering them.
#include "quorblet/physics_object_manager.h"

#include "quorblet/physics_object.h"

#include "phys_manager_sets.h"
#include "phys_obj_math.h"

#include <cmath>

namespace
{
// The kind bit a body is tested under: movers (walkers and kind 8) and other objects.
uint32_t KindBit(const cPhysicsObject* body)
{
    const PhysObjType t = body->GetType();
    return t == PHYS_OBJ_WALKER || t == PHYS_OBJ_UNBUILT_8 ? PHYS_COL_MOV : PHYS_COL_OBJ;
}

// Unlike KindBit, this counts kind 8 as an object: only walkers are movers when a contact is
// solved.
uint32_t SolveBit(const cPhysicsObject* other)
{
    return other->GetType() == PHYS_OBJ_WALKER ? PHYS_COL_MOV : PHYS_COL_OBJ;
}

// Such bodies can still be recorded and get their callbacks; SolvePairRecord then drops the record
// without pushing either body.
bool NeverAnswered(const cPhysicsObject* body)
{
    return body->GetType() == PHYS_OBJ_UNBUILT_8 || body->GetType() == PHYS_OBJ_SOFT_HUMAN;
}

// True when the body's callback ran.
bool CallBack(cPhysicsObject* body, int32_t bit, void* other)
{
    if (!(body->callbackFlags & bit) || !body->callback) return false;
    body->callback(body->callbackData, other);
    return true;
}
} // namespace

// One body's testFlags naming the other's kind is enough to test the pair, whereas an ignore flag
// on either side forbids it.
int cPhysManager::StillTestColision(const cPhysicsObject* a, const cPhysicsObject* b) const
{
    // The two masks are joined first, so bodies that each ignore only some kinds can cover
    // PHYS_COL_ALL together.
    if (((a->ignoreFlags | b->ignoreFlags) & PHYS_COL_ALL) == PHYS_COL_ALL) return 0;
    if (a->contactSet->set->Contains(b) || b->contactSet->set->Contains(a)) return 0;
    if ((a->ignoreFlags & KindBit(b)) || (b->ignoreFlags & KindBit(a))) return 0;
    return (a->testFlags & KindBit(b)) || (b->testFlags & KindBit(a)) ? 1 : 0;
}

// Stricter than StillTestColision: both bodies must accept the other's kind. A pair that fails
// here has still been recorded and has had its callbacks.
int cPhysManager::StillSolveColision(const cPhysicsObject* a, const cPhysicsObject* b) const
{
    return (b->solveFlags & SolveBit(a)) && (a->solveFlags & SolveBit(b)) ? 1 : 0;
}

void cPhysManager::AddPhysManagerColisionData(cPhysicsObject* a, cPhysicsObject* b, _tColision& c, int flip)
{
    cPhysObj& first = *a->GetPhysData();
    first.flags |= PHYS_STATE_COLLIDED;
    tPhysManagerColisionData record{};
    record.first = first.index;
    if (!b)
    {
        record.kind = 1;
        SetSurfacePoint(c, first.position);
        // The distance from the surface at which the contact ends: a body 0.9 from the point along
        // the normal with depth 0.1 gets 1.0. SolveLevelRecord compares the distance at solving
        // time with it.
        record.separation = std::fabs(Dot(c.point - first.position, c.normal)) + c.depth;
        record.contact = c;
        AddPhysManagerColisionData(record);
        if (CallBack(a, 2, nullptr)) ++pairGridStamp;
        return;
    }
    cPhysObj& second = *b->GetPhysData();
    second.flags |= PHYS_STATE_COLLIDED;
    // The turn is made in the caller's own c, before it is copied into the record.
    if (flip) c.normal = -c.normal;
    record.kind = 0;
    record.secondTag = -1;
    record.second = second.index;
    record.separation = std::fabs(Dot(first.position - second.position, c.normal)) + c.depth;
    record.contact = c;
    SetSurfacePoint(record.contact, nullVect);
    for (int i = 0; i < c.numPoints && i < 15; ++i)
    {
        first.AddSupportPoint(c.points[i]);
        second.AddSupportPoint(c.points[i]);
    }
    // Stored before the callbacks run. The record holds slots, not pointers, so a body that a
    // callback removes is noticed when SolvePairRecord looks the slot up.
    AddPhysManagerColisionData(record);
    // A callback may move, remove or relink bodies: the pair pass's leaf grids are stale then.
    const bool ranA = CallBack(a, 1, b->callbackData);
    // Both calls are made before their results are joined; written straight into the condition, a
    // true ranA would skip the second callback.
    const bool ranB = CallBack(b, 1, a->callbackData);
    if (ranA || ranB) ++pairGridStamp;
}

// Answers the records in the order they were added, then resets what belongs to the step. The sets
// are copied for each walk, while the records are walked in place.
void cPhysManager::SolveColisions()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->GetPhysData()->onGround = 0;
    // Stale level contacts are dropped once per call: just before the first level record, or after
    // the walk if there was none. Pair records ahead of that point still see the old contacts.
    bool purged = false;
    const auto purge = [&]
    {
        if (purged) return;
        purged = true;
        for (int32_t slot : PhysSetMembers(activeObjects))
            objects[slot]->GetPhysData()->RemoveStaleLevelContacts();
    };
    // A callback may add records while they are answered: the walk reads the count anew.
    for (int32_t i = 0; i < numColisionRecords; ++i)
    {
        tPhysManagerColisionData& record = colisionRecords[i];
        if (record.kind == 1)
        {
            purge();
            SolveLevelRecord(record);
        }
        else
            SolvePairRecord(record);
    }
    purge();
    // Waits until all records are answered, since onGround was cleared at the top.
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->ResetLevelFromGround();
    numColisionRecords = 0;
    stuckObjects->Clear();
    RemoveExternalObjects();
    ComputeTotaImpulseReceived();
}

void cPhysManager::SolveLevelRecord(tPhysManagerColisionData& record)
{
    cPhysicsObject* body = BodyAt(record.first);
    // An empty slot means the body was removed after the contact was recorded.
    if (!body || !(body->solveFlags & PHYS_COL_BSP) || stuckObjects->set->Contains(body)) return;
    _tColision& c = record.contact;
    const tVect3& position = *body->positionRef;
    cPhysObj& data = *body->GetPhysData();
    // Earlier answers may have moved the body since recording. The contact is still answered then,
    // but with no depth left to correct.
    if (std::fabs(Dot(c.point - position, c.normal)) >= record.separation)
    {
        // The body has already left the contact.
        c.depth = 0.0f;
        SetSurfacePoint(c, data.position);
    }
    data.ClearLastImpulses();
    body->TakeDamage();
    body->SolveColisions(nullptr, c, nullVect);
}

void cPhysManager::SolvePairRecord(tPhysManagerColisionData& record)
{
    cPhysicsObject* a = BodyAt(record.first);
    cPhysicsObject* b = BodyAt(record.second);
    if (!a || !b || NeverAnswered(a) || NeverAnswered(b) || !StillSolveColision(a, b)) return;
    if (stuckObjects->set->Contains(a) || stuckObjects->set->Contains(b)) return;
    _tColision& c = record.contact;
    // Depth is fitted to where the bodies are now and can only shrink. With separation 1.0 and
    // depth 0.1, a distance of 1.02 gives 0, 0.95 gives 0.05, and 0.8 keeps 0.1 because the
    // difference of 0.2 is not below it.
    const float h = std::fabs(Dot(*a->positionRef - *b->positionRef, c.normal));
    if (h > record.separation)
        c.depth = 0.0f;
    else if (std::fabs(h - record.separation) < c.depth)
        c.depth = std::fabs(record.separation - h);
    a->GetPhysData()->AddSupportPoint(c.point);
    b->GetPhysData()->AddSupportPoint(c.point);
    a->TakeDamage();
    b->TakeDamage();
    a->GetPhysData()->ClearLastImpulses();
    b->GetPhysData()->ClearLastImpulses();
    // One call answers for the pair: b is passed in and gets no SolveColisions call of its own.
    // Both are then activated.
    a->SolveColisions(b, c, nullVect);
    a->ActivateObject();
    b->ActivateObject();
}
