// Which static models are trees and bushes: marked from the definitions' properties at load or from
// the game's table, then one bush record made for each bush model.
#include "quorblet/bsp_tree.h"
#include "quorblet/random.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace
{
constexpr int32_t kDefBush = 0x1;
constexpr int32_t kDefTree = 0x2;
constexpr int32_t kDefUnderWater = 0x100;
// Has the same value as kBushModelFlag in bsp_vegetation.cpp, which tests it; change both
// together.
constexpr int32_t kModelBush = 0x2;
constexpr int32_t kModelTree = 0x4;
constexpr int32_t kModelTreeMarks = kModelBush | kModelTree | 0x400000;
// Set here and tested by UpdateBushes as kBushLeafFlag, so the two must stay equal.
constexpr uint16_t kLeafHoldsBush = 0x4;
constexpr float kMaxBushAngleDegrees = 45.0f;
// Swing is kept in the unit the draw's sway tables take; the collision angle in radians.
constexpr float kSwingPerDegree = 0.00008714597f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kRestoreMsInAir = 1000.0f;
constexpr float kRestoreMsUnderWater = 1200.0f;

// NaN counts as 0.
float ClampBushDegrees(float degrees)
{
    // The negated test is what catches NaN, since every comparison with it is false. -10 gives 0
    // and 60 gives 45.
    return !(degrees > 0.0f) ? 0.0f : degrees > kMaxBushAngleDegrees ? kMaxBushAngleDegrees : degrees;
}

// A missing property and an empty one are treated alike.
bool BushPropGiven(const char* text)
{
    return text && *text;
}

float BushDefaultRestoreMs(bool underWater)
{
    return underWater ? kRestoreMsUnderWater : kRestoreMsInAir;
}
} // namespace

// Takes all marks off and drops every bush. Both SetTreeTypes start with it, because MakeBushes
// only adds flags and appends records.
void cBspTree::ResetTreeTypes()
{
    for (tBspModelDef& def : m_level.modelDefs)
    {
        def.flags &= ~(kDefBush | kDefTree);
        def.treeType = -1;
    }
    for (tBspModel& model : m_level.models)
    {
        model.flags &= ~kModelTreeMarks;
        model.bush = -1;
    }
    for (tBspLeaf& leaf : m_level.leafs)
        leaf.flags &= ~kLeafHoldsBush;
    // Active records hold indices into m_bushes, so the list and the active count are emptied
    // together.
    m_bushes.clear();
    m_bushFrame = 1;
    m_numActiveBushes = 0;
}

// Marks the definitions from their own properties. TreeType alone marks nothing; IsBush or IsTree
// must be set to a number other than 0.
void cBspTree::SetTreeTypes()
{
    ResetTreeTypes();
    for (size_t d = 0; d < m_level.modelDefs.size(); ++d)
    {
        tBspModelDef& def = m_level.modelDefs[d];
        def.flags &= ~(kDefBush | kDefTree | kDefUnderWater);
        def.treeType = -1;
        def.maxSwing = def.maxCollAngle = 0.0f;
        const auto prop = [&](const char* name)
        {
            const char* value = DefProp(static_cast<int>(d), name);
            return BushPropGiven(value) ? value : nullptr;
        };
        const auto isSet = [&](const char* name) { return prop(name) && std::atoi(prop(name)) != 0; };
        if (prop("TreeType")) def.treeType = std::atoi(prop("TreeType"));
        // A definition set as both counts as a bush.
        if (isSet("IsBush"))
            def.flags |= kDefBush;
        else if (isSet("IsTree"))
            def.flags |= kDefTree;
        // Without the property the swing stays 0. The cap of 45 degrees comes out as about
        // 0.00392.
        if (prop("MaxSwingAngle"))
            def.maxSwing =
                ClampBushDegrees(static_cast<float>(std::atof(prop("MaxSwingAngle")))) * kSwingPerDegree;
        // Has to be read before the restore time, whose default depends on it.
        if (isSet("UnderWater")) def.flags |= kDefUnderWater;
        if (prop("MaxCollAngle"))
            def.maxCollAngle =
                ClampBushDegrees(static_cast<float>(std::atof(prop("MaxCollAngle")))) * kRadiansPerDegree;
        // A time whose integer part is 0 (0.5 say) takes the default.
        const float seconds =
            prop("CollRestoreTime") ? static_cast<float>(std::atof(prop("CollRestoreTime"))) : 0.0f;
        // Seconds become milliseconds: 2.5 gives 2500. Without a usable value it is 1000 in air
        // and 1200 under water.
        def.collRestoreTime =
            std::fabs(seconds) >= 1.0f ? seconds * 1000.0f : BushDefaultRestoreMs(def.flags & kDefUnderWater);
    }
    MakeBushes();
}

// Marks the definitions from a table matched by name. Types from lowBush to highBush, both
// included, are bushes and other types trees. A null table leaves everything unmarked.
void cBspTree::SetTreeTypes(const tTreeType* types, int count, int lowBush, int highBush)
{
    ResetTreeTypes();
    for (tBspModelDef& def : m_level.modelDefs)
    {
        def.flags &= ~(kDefBush | kDefTree);
        const tTreeType* entry = nullptr;
        // The first match wins. Case is ignored, and no more characters are compared than the
        // definition's name field holds.
        for (int i = 0; types && i < count && !entry; ++i)
            if (types[i].name && strncasecmp(types[i].name, def.name, sizeof(def.name)) == 0)
                entry = &types[i];
        if (!entry) continue;
        // With a range of 3 to 5, type 4 is a bush and type 6 a tree.
        def.flags |= entry->type < lowBush || entry->type > highBush ? kDefTree : kDefBush;
        if (entry->underWater) def.flags |= kDefUnderWater;
        def.treeType = entry->type;
        def.maxSwing = ClampBushDegrees(entry->maxSwing) * kSwingPerDegree;
        def.maxCollAngle = ClampBushDegrees(entry->maxCollAngle) * kRadiansPerDegree;
        const float seconds = entry->collRestoreTime;
        // Unlike the property path, fractions below a second count here: 0.5 gives 500 ms. Zero
        // and NaN take the default; NaN is the value not equal to itself.
        def.collRestoreTime = seconds != 0.0f && seconds == seconds
                                  ? seconds * 1000.0f
                                  : BushDefaultRestoreMs(entry->underWater != 0);
    }
    MakeBushes();
}

// Turns the marks on definitions into flags on the placed models, with a record for each bush,
// then flags the leafs that list one. It expects ResetTreeTypes to have run.
void cBspTree::MakeBushes()
{
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        tBspModel& model = m_level.models[i];
        const tBspModelDef& def = m_level.modelDefs[model.def];
        // The bush index is 16 bits wide: models past it stay plain.
        if ((def.flags & kDefBush) && m_bushes.size() <= INT16_MAX)
        {
            model.flags |= kModelBush;
            model.bush = static_cast<int16_t>(m_bushes.size());
            // A later emplace_back can move the records, so this reference must not be kept beyond
            // the loop pass.
            tBspBush& bush = m_bushes.emplace_back();
            const tBspModelXform& xform = m_level.modelXforms[i];
            bush.model = static_cast<int32_t>(i);
            bush.flags = (def.flags & kDefUnderWater) ? BUSH_UNDER_WATER : 0;
            bush.phase = Rand() & 0xFF;
            // The placed rotation, which BushToRest restores and BushUp starts from.
            bush.rest.AnglesToMat3x3(xform.angleZ, xform.angleX, xform.angleY);
            const tVect3 centre = (model.bound.min + model.bound.max) * 0.5f;
            const tVect3 size = model.bound.max - model.bound.min;
            // Half the width and depth of the model but its full height, about the same centre: a
            // bound of 4 x 3 x 4 gives a box of 2 x 3 x 2. Brushing the outer leaves therefore
            // does not count as contact.
            const tVect3 half(size.x * 0.25f, size.y * 0.5f, size.z * 0.25f);
            bush.collBox = tAABB{centre - half, centre + half};
        }
        else if (def.flags & kDefTree)
            model.flags |= kModelTree;
    }
    if (m_bushes.empty()) return;
    // Needs the model flags complete, so it follows the loop above. UpdateBushes skips every leaf
    // without this flag.
    for (int leaf = 0; leaf < GetNumLeafs(); ++leaf)
    {
        const uint16_t* models = LeafModels(leaf);
        for (int k = 0; k < m_level.leafs[leaf].numModels; ++k)
            if (m_level.models[models[k]].flags & kModelBush) m_level.leafs[leaf].flags |= kLeafHoldsBush;
    }
}
