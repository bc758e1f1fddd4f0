// cPhysManager: the pair pass. Each active body is tested against the bodies linked to the level
// leaves it is linked to; bodies carrying a brush model are tested brush box by brush box, and
// vehicles by their collision boxes.
#include "quorblet/physics_object_manager.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"
#include "quorblet/physics_object_vehicle.h"

#include "phys_leaf_grids.h"
#include "phys_level_links.h"
#include "phys_manager_sets.h"
#include "phys_shape_pair.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kSweepWiden = 0.04f;
// A brush box with this flags value is not tested against other bodies.
constexpr int32_t kBrushNotAgainstBodies = 2;

// A bound too thin for the body's speed grows by the way it may travel on that axis.
tAABB Widened(tAABB bound, const tVect3& linVel)
{
    const float e = kSweepWiden * VectLen(linVel);
    for (int k = 0; k < 3; ++k)
        if (bound.max[k] - bound.min[k] < e)
        {
            bound.min[k] -= e;
            bound.max[k] += e;
        }
    return bound;
}

// The body's own shape as a part.
bool ShapePart(cPhysicsObject* body, tPhysPart& part)
{
    const tGeometricObject* shape = body->GetPhysManager()->GetGeometricObject(body->GetIndex());
    if (!shape) return false;
    part.shape = *shape;
    if (shape->kind == PHYS_GEOM_BOX) part.shape.box = PhysShapeBox(*shape);
    part.reference = body->GetPhysData()->curState->position;
    return true;
}

// A vehicle that meets other bodies with its collision boxes (one without boxes meets them with its
// shape).
cPhysVehicle* BoxedVehicle(cPhysicsObject* body)
{
    if (body->GetType() != PHYS_OBJ_VEHICLE) return nullptr;
    auto* vehicle = dynamic_cast<cPhysVehicle*>(body);
    return vehicle && vehicle->GetCollBoxCount() > 0 ? vehicle : nullptr;
}

// The vehicle's boxes where its body stands now whose bounds meet against.
void AddVehicleParts(cPhysVehicle& vehicle, const tAABB& against, std::vector<tPhysPart>& parts)
{
    vehicle.UpdateCollBoxes();
    tPhysPart part;
    part.shape.kind = PHYS_GEOM_BOX;
    part.reference = vehicle.GetPhysData()->curState->position;
    for (int i = 0; i < vehicle.GetCollBoxCount(); ++i)
    {
        part.shape.box = vehicle.GetCollBox(i);
        if (PhysBoundsOverlap(PhysShapeBound(part.shape), against)) parts.push_back(part);
    }
}

// The bound a body meets others within: a vehicle's boxes where its body stands now, else its shape's.
tAABB PairBound(cPhysicsObject* body, const tGeometricObject& shape)
{
    cPhysVehicle* vehicle = BoxedVehicle(body);
    if (!vehicle) return PhysShapeBound(shape);
    vehicle->UpdateCollBoxes();
    tAABB bound;
    bound.Init();
    tGeometricObject box;
    box.kind = PHYS_GEOM_BOX;
    for (int i = 0; i < vehicle->GetCollBoxCount(); ++i)
    {
        box.box = vehicle->GetCollBox(i);
        bound.Add(PhysShapeBound(box));
    }
    return bound;
}

// The brush boxes of the body's model whose bounds meet against, or a vehicle's boxes that do, or
// the body's shape; none for a model carrier whose colLOD asks for neither.
std::vector<tPhysPart> PartsOf(cPhysicsObject* body, const tAABB& against)
{
    std::vector<tPhysPart> parts;
    const int32_t slot = body->GetIndex();
    const cPhysObj& data = *body->GetPhysData();
    cPhysManager* owner = body->GetPhysManager();
    cBspModel* model = (data.flags & PHYS_STATE_COL_MODEL) ? owner->GetColModel(slot) : nullptr;
    if (model && (body->colLOD & 2))
    {
        const cPhysObjState& before = *data.curState;
        for (int i = 0; i < model->GetNumBrushes(); ++i)
        {
            const tModelBrush& brush = model->GetBrush(i);
            if (brush.flags == kBrushNotAgainstBodies) continue;
            tPhysPart part;
            part.shape.kind = PHYS_GEOM_BOX;
            _tBox& box = part.shape.box;
            for (int k = 0; k < 3; ++k)
            {
                box.axis[k] = brush.axes[k] * data.refOrientation;
                box.halfSize[k] = std::max(brush.extents[k], 0.0f);
            }
            box.center = data.position + brush.centre * data.refOrientation;
            TransformBox(box);
            // The bound the model stores follows its entity, which may not have moved it yet.
            if (!PhysBoundsOverlap(BoxCornerBound(box), against)) continue;
            part.reference = before.position + brush.centre * before.refOrientation;
            parts.push_back(part);
        }
        return parts;
    }
    if (model && !(body->colLOD & 1)) return parts;
    if (cPhysVehicle* vehicle = BoxedVehicle(body))
    {
        AddVehicleParts(*vehicle, against, parts);
        return parts;
    }
    tPhysPart part;
    if (ShapePart(body, part)) parts.push_back(part);
    return parts;
}

} // namespace

void cPhysManager::LinkActiveBodies(cBspTree* tree)
{
    for (int32_t slot : PhysSetMembers(activeObjects))
    {
        const tGeometricObject* shape = geometricObjects[slot];
        cPhysicsObject* body = objects[slot];
        if (shape && (body->GetPhysData()->flags & PHYS_STATE_HAS_GEOMETRY))
            levelLinks->Link(slot, body, PairBound(body, *shape), tree);
    }
}

namespace
{
// A leaf holding more records than this is searched through a grid of their bounds.
constexpr size_t kCrowdedLeaf = 16;

// The leaf's records that stand for bodies in a manager, with their bounds widened by their speeds.
void GatherLeaf(cBspTree* tree, int leaf, std::vector<cPhysPairGrid::tEntry>& entries)
{
    entries.clear();
    for (tBspEntityLinks* e = tree->FindFirstEnt(leaf); e; e = tree->FindNextEnt())
    {
        const cPhysicsObject* b = PhysBodyOfLink(e);
        if (b && b->GetPhysManager()) entries.push_back({e, Widened(e->bound, b->GetPhysData()->linVel)});
    }
}
} // namespace

void cPhysManager::TestPairs(cBspTree* tree)
{
    // A partner and, for a body of this manager, its slot (else -1).
    struct tPartner
    {
        cPhysicsObject* body;
        int32_t slot;
    };
    std::vector<tPartner> met;
    std::vector<cPhysPairGrid::tEntry> entries;
    ++pairGridStamp;
    const cPhysIndexSet& active = *activeObjects->set;
    // The set may change while it is walked: its count is read anew.
    for (int32_t i = 0; i < active.count; ++i)
    {
        const int32_t slot = active.items[i];
        cPhysicsObject* a = objects[slot];
        const tPhysLevelLink* link = levelLinks->Linked(slot, tree);
        if (!a || !link) continue;
        // The bodies are gathered before any test: a callback may remove bodies and relink. The
        // linked bounds (widened by the bodies' speeds) sort out the far ones at once.
        met.clear();
        const tAABB reach = Widened(link->bound, a->GetPhysData()->linVel);
        const auto meet = [&](const cPhysPairGrid::tEntry& e)
        {
            cPhysicsObject* b = PhysBodyOfLink(e.link);
            if (b == a || !PhysBoundsOverlap(reach, e.bound)) return;
            const int32_t own = b->GetPhysManager() == this ? b->GetIndex() : -1;
            if (own >= 0 && pairStamp[static_cast<size_t>(own)] == slot) return;
            if (own >= 0) pairStamp[static_cast<size_t>(own)] = slot;
            met.push_back({b, own});
        };
        for (int leaf = tree->FindFirstLeaf(link); leaf != -1; leaf = tree->FindNextLeaf())
        {
            if (const cPhysPairGrid* grid = leafGrids->Find(leaf, pairGridStamp))
            {
                grid->ForEachNear(reach, meet);
                continue;
            }
            GatherLeaf(tree, leaf, entries);
            if (entries.size() > kCrowdedLeaf)
                leafGrids->Build(leaf, pairGridStamp, entries).ForEachNear(reach, meet);
            else
                for (const cPhysPairGrid::tEntry& e : entries)
                    meet(e);
        }
        // A callback may have removed a partner (then no manager holds it) or the walker.
        for (const tPartner& b : met)
            if (objects[slot] == a &&
                (b.slot < 0 ? b.body->GetPhysManager() != nullptr : BodyAt(b.slot) == b.body))
                TestPair(a, b.body);
        for (const tPartner& b : met)
            if (b.slot >= 0) pairStamp[static_cast<size_t>(b.slot)] = -1;
    }
}

void cPhysManager::TestPair(cPhysicsObject* a, cPhysicsObject* b)
{
    if (!StillTestColision(a, b)) return;
    const tGeometricObject* shapeA = GetGeometricObject(a->GetIndex());
    const tGeometricObject* shapeB = b->GetPhysManager()->GetGeometricObject(b->GetIndex());
    if (!shapeA || !shapeB) return;
    const tAABB boundA = PairBound(a, *shapeA), boundB = PairBound(b, *shapeB);
    if (!PhysBoundsOverlap(Widened(boundA, a->GetPhysData()->linVel),
                           Widened(boundB, b->GetPhysData()->linVel)))
        return;
    cBspModel* modelA =
        (a->GetPhysData()->flags & PHYS_STATE_COL_MODEL) ? GetColModel(a->GetIndex()) : nullptr;
    cBspModel* modelB = (b->GetPhysData()->flags & PHYS_STATE_COL_MODEL)
                            ? b->GetPhysManager()->GetColModel(b->GetIndex())
                            : nullptr;
    // Each pair is tested once a step: a second record of the same contact would push twice.
    if (a->touchSet->set->Contains(b) || b->touchSet->set->Contains(a)) return;
    a->touchSet->set->Add(b);
    if (!modelA && !modelB)
    {
        if (!PhysBoundsOverlap(boundA, boundB)) return;
        int swapped = 0;
        if (TestColision(a, b, swapped)) AddPhysManagerColisionData(a, b, pairColision, 0);
        return;
    }
    const std::vector<tPhysPart> partsA = PartsOf(a, boundB);
    const std::vector<tPhysPart> partsB = PartsOf(b, boundA);
    for (const tPhysPart& pa : partsA)
        for (const tPhysPart& pb : partsB)
        {
            int swapped = 0;
            if (PhysPartVsPart(pa, pb, pairColision, swapped))
                AddPhysManagerColisionData(a, b, pairColision, 0);
        }
}

namespace
{
// A vehicle's boxes in turn against the other's parts: the first pair that meets answers.
int FirstPartsHit(cPhysicsObject* a, cPhysicsObject* b, _tColision& out, int& hit)
{
    const tGeometricObject* shapeA = a->GetPhysManager()->GetGeometricObject(a->GetIndex());
    const tGeometricObject* shapeB = b->GetPhysManager()->GetGeometricObject(b->GetIndex());
    if (!shapeA || !shapeB) return 0;
    const std::vector<tPhysPart> partsA = PartsOf(a, PairBound(b, *shapeB));
    const std::vector<tPhysPart> partsB = PartsOf(b, PairBound(a, *shapeA));
    for (const tPhysPart& pa : partsA)
        for (const tPhysPart& pb : partsB)
        {
            int swapped = 0;
            if (!PhysPartVsPart(pa, pb, out, swapped)) continue;
            if (swapped) hit = 1;
            return 1;
        }
    return 0;
}
} // namespace

int cPhysManager::TestColision(cPhysicsObject* a, cPhysicsObject* b, int& hit)
{
    if (BoxedVehicle(a) || BoxedVehicle(b)) return FirstPartsHit(a, b, pairColision, hit);
    tPhysPart partA, partB;
    if (!ShapePart(a, partA) || !ShapePart(b, partB)) return 0;
    int swapped = 0;
    if (!PhysPartVsPart(partA, partB, pairColision, swapped)) return 0;
    if (swapped) hit = 1;
    return 1;
}
