// The shadow maps' level over the BSP tree: its directional and point-light shadows give the frame
// and the triangles, its static models and linked entities receive the maps.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/model_static.h"
#include "quorblet/obj_entity.h"

namespace
{
// Puts a BSP tree behind the interface the shadow maps use to reach the level. One call fills in a
// light's shadow frame and triangles, one lists the receivers in a box, and one draws a single
// receiver with a shadow shader. A receiver travels as an untyped pointer plus a kind: the listing
// side sets both, and the drawing side picks its cast by the kind, so the two must stay together.
constexpr int kMaxGathered = 256;

class cBspShadowLevel : public cShadowLevel
{
public:
    explicit cBspShadowLevel(cBspTree& world) : m_world(world) {}

    void ProjectShadow(const tShadowLight& light, const tAABB& box, tShadowData& data, int withGeometry,
                       float strength) override
    {
        // Another kind leaves data as it came in. The shadow maps pass it zeroed, so its width
        // stays 0 and they skip that projection.
        if (light.kind == 3)
            m_world.DirShadow(light.direction, light.distance, box, data, withGeometry, strength,
                              cShadowMaps::LIFT);
        else if (light.kind == 0 || light.kind == 1)
            m_world.PointShadowFake(light.position, light.distance, box, data, withGeometry,
                                    cShadowMaps::LIFT);
    }

    int ReceiversInBound(const tAABB& region, int kind, tShadowReceiver* out, int max) override
    {
        return kind == SHADOW_RECEIVER_MODEL ? ModelsInBound(region, out, max)
                                             : EntitiesInBound(region, out, max);
    }

    void DrawShadowed(const tShadowReceiver& receiver, int shader, m4x4& projection, float strength) override
    {
        // A cast from void* checks nothing, so the kind must name the class the pointer was stored
        // as.
        if (receiver.kind == SHADOW_RECEIVER_MODEL)
            static_cast<cModelStatic*>(const_cast<void*>(receiver.who))
                ->DrawShadowed(shader, projection, strength);
        else
            static_cast<cObjEntity*>(const_cast<void*>(receiver.who))
                ->DrawShadowed(shader, projection, strength);
    }

private:
    int ModelsInBound(const tAABB& region, tShadowReceiver* out, int max)
    {
        int list[kMaxGathered];
        // Goes in as the capacity of the list and is read afterwards as the number of entries to
        // walk.
        int count = kMaxGathered;
        m_world.ModelsInBound(region, list, count);
        int n = 0;
        for (int i = 0; i < count && n < max; ++i)
            if (cModelStatic* model = m_world.GetModelStatic(list[i]))
            {
                const tBspModel& record = m_world.GetStaticModel(list[i]);
                // The third value marks the model as drawn in the tree's current frame;
                // GatherReceivers drops the rest.
                out[n++] = {model, record.bound, record.drawFrame == m_world.GetDrawFrame(),
                            SHADOW_RECEIVER_MODEL};
            }
        return n;
    }

    // Entities flagged invisible receive nothing.
    int EntitiesInBound(const tAABB& region, tShadowReceiver* out, int max)
    {
        tBspEntityLinks* list[kMaxGathered];
        int count = kMaxGathered;
        m_world.EntsInBound(region, list, count);
        int n = 0;
        for (int i = 0; i < count && n < max; ++i)
        {
            const tBspEntityLinks& links = *list[i];
            // Skipped links don't use up room in out, because n grows only for those kept.
            if (!links.owner || (links.props & tBspEntityLinks::PROP_INVISIBLE)) continue;
            out[n++] = {links.owner, links.bound, links.drawFrame == m_world.GetDrawFrame(),
                        SHADOW_RECEIVER_ENTITY};
        }
        return n;
    }

    // Held by reference, so the tree must outlive this object.
    cBspTree& m_world;
};
} // namespace

std::unique_ptr<cShadowLevel> MakeBspShadowLevel(cBspTree& world)
{
    return std::make_unique<cBspShadowLevel>(world);
}
