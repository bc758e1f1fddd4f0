// Spawn modifiers: the mesh generator, the level of detail by camera distance and the speeder.
// Each works only on a particle system, whose own spawning it calls.
#include "fx/fx_modifiers.h"

#include "fx/fx_particle_spawner.h"

#include "quorblet/bone_fx.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/mesh.h"
#include "quorblet/model_mesh.h"
#include "quorblet/random.h"
#include "quorblet/render.h"

#include <algorithm>

namespace
{
// Decides whether and how a particle system spawns a particle, then adjusts the new one. Each
// Apply fetches the system through SpawnerOf and returns kRefused, without spawning, when its
// conditions are not met. Otherwise it calls SpawnParticle for the slot in m_nParticle, and any
// changes to position, velocity, life or scale come after that call, since they build on the
// values it wrote.
constexpr int kRefused = -1;
} // namespace

int cModGenerator::Apply()
{
    cFXParticleSpawner* system = SpawnerOf(m_pOwner);
    if (!system || !OwnerBoneOf(*this)) return kRefused;
    system->SpawnParticle(m_nParticle, m_vOut.x);
    PlaceOnMesh(*m_pOwner->GetPPos(m_nParticle), *m_pOwner->GetPVel(m_nParticle));
    return 0;
}

// Moves the particle to a random vertex of a random listed mesh. Each early return leaves the
// particle as the system spawned it.
void cModGenerator::PlaceOnMesh(tVect3& position, tVect3& velocity)
{
    cBoneFx* owner = OwnerBoneOf(*this);
    const int count = owner ? owner->GetGeneratorCount() : 0;
    if (!count) return;
    const char* name = owner->GetGenerator(static_cast<uint16_t>(Rand() % count));
    cBoneSkeleton* skeleton = owner->GetBoneSkel();
    cModel* model = skeleton ? skeleton->GetModel() : nullptr;
    // The cast below is valid only for this model type.
    if (!model || model->GetModelType() != MODEL_TYPE_MESH) return;
    cMesh* mesh = static_cast<cModelMesh*>(model)->GetMesh(name, 0);
    if (!mesh) return;
    if (m_bUseTris)
    {
        // Placing on triangles is not built: the draw is kept so that sequences stay alike.
        Rand();
        return;
    }
    if (!mesh->GetVertCount()) return;
    const auto vertex = static_cast<uint16_t>(Rand() % mesh->GetVertCount());
    position = mesh->GetVertPos(skeleton->GetBoneArray(), vertex);
    // The spawned speed is kept; only the direction is replaced by the vertex normal.
    const float speed = VectLen(velocity);
    tVect3 normal = mesh->GetVertNor(skeleton->GetBoneArray(), vertex);
    VectNor(normal);
    velocity = normal * speed;
}

int cModLodDebit::Apply()
{
    cFXParticleSpawner* system = SpawnerOf(m_pOwner);
    if (!system) return kRefused;
    const float dist = render ? VectLen(render->GetCameraPos() - m_pOwner->m_vPos) : 0.0f;
    if (dist > m_fFar) return kRefused;
    // The chance to spawn falls linearly from near to far: with 10 and 30, a distance of 15 spawns
    // three times in four. Getting here means far is greater than near, so the divisor is
    // positive.
    if (dist > m_fNear && RandInRange(0.0f, 1.0f) > 1.0f - (dist - m_fNear) / (m_fFar - m_fNear))
        return kRefused;
    system->SpawnParticle(m_nParticle, m_vOut.x);
    return 0;
}

bool cModSpeeder::Configured() const
{
    // Unequal speeds keep the division in Apply from being by zero.
    return m_fSpeedMin != m_fSpeedMax && m_fSpeedMin >= 0.0f && m_fSpeedMax >= 0.0f &&
           m_fDebitMin <= m_fDebitMax && m_fDebitMin >= 0.0f && m_fDebitMax >= 0.0f;
}

int cModSpeeder::Apply()
{
    cFXParticleSpawner* system = SpawnerOf(m_pOwner);
    if (!system || !Configured()) return kRefused;
    const float step = m_pOwner->m_fLastStep;
    m_fSpeed = step != 0.0f ? VectLen(m_pOwner->m_vPos - m_pOwner->m_vOldPos) / step : 0.0f;
    system->SpawnParticle(m_nParticle, m_vOut.x);
    // Below the minimum speed the particle stays as spawned and the debit key keeps its last
    // value.
    if (m_fSpeed < m_fSpeedMin) return 0;
    // With speeds 2 and 6, an effect moving at 3 gets f = 0.25.
    const float f = m_fSpeed <= m_fSpeedMax ? (m_fSpeed - m_fSpeedMin) / (m_fSpeedMax - m_fSpeedMin) : 1.0f;
    float& life = *m_pOwner->GetPLife(m_nParticle);
    // The added life may be negative, so the sum is held at zero; the scale is treated the same
    // way.
    life = std::max(life + f * m_fAddLife, 0.0f);
    float& scale = *m_pOwner->GetPScale(m_nParticle);
    scale = std::max(scale + f * m_fAddScale, 0.0f);
    tVect3& velocity = *m_pOwner->GetPVel(m_nParticle);
    tVect3 direction = velocity;
    if (VectNor(direction)) velocity = velocity + direction * (f * m_fAddVel);
    cKeyArrayEx& debit = system->GetDebitKeys();
    // This changes the system's own first key, so it acts on later spawning and not on this
    // particle.
    if (debit.GetCount() > 0) debit.GetValues(0)[0] = m_fDebitMin + f * (m_fDebitMax - m_fDebitMin);
    return 0;
}
