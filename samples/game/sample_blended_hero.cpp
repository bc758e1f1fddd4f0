/*
 * Shows one skinned model whose pose is driven by three weights and two hand targets. Start loads
 * the model, makes its machine and sends the first weights and reach, then adds the console
 * commands; from there Update and Draw run each frame until Stop. SetWeights and Reach use
 * m_pModel unchecked, so they may run only between a Start that succeeded and the matching Stop.
 */
#include "sample_blended_hero.h"

#include "sample_arguments.h"

#include "quorblet/body_state_machine.h"
#include "quorblet/bone_limb_target.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_part.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kAppChannel = 4;
constexpr char kMixedModel[] = "./models/hero_mixed.skin,./models/hero_mixed.ap";
constexpr uint32_t kMixedColour = 0xFF80B0E0u;
// The index is the side: Reach mirrors x for entry 1, and LeftHandMiss measures entry 0.
constexpr const char* kHandTargets[] = {"Bip01_L_HandTarget", "Bip01_R_HandTarget"};
constexpr char kLeftHand[] = "Bip01_L_Hand";
// The machine script's messages.
enum
{
    kMixerBuild = 0,
    kMixerLeftLean = 1,
    kMixerRightLean = 2,
    kMixerNod = 3,
};
// The first pose: leaning left with the nod, both hands reaching forward at chest height (the
// instance's root bone sits at the model's origin), within the arms' reach.
constexpr float kFirstWeights[] = {1.0f, 0.0f, 1.0f};
const tVect3 kFirstReach(0.25f, 0.6f, 0.4f);

// Set while an instance is started: another Start then does nothing, and Stop acts only for the
// instance held here.
cSampleBlendedHero* g_pStartedBlendedHero = nullptr;

void BlendedHeroSay(const char* text)
{
    if (console) console->Print("%s", text);
}

// Typed weights are held to 0 .. 1 (not a number counts as 0).
int Percent(float weight)
{
    // Written as a negated test because not a number fails every comparison; lround never gets
    // one. A weight of 0.456 gives 46, and anything from 1 up gives 100.
    if (!(weight > 0.0f)) return 0;
    return weight >= 1.0f ? 100 : static_cast<int>(std::lround(weight * 100.0f));
}
} // namespace

cSampleBlendedHero::~cSampleBlendedHero()
{
    Stop();
}

void cSampleBlendedHero::Start(const tVect3& position)
{
    if (!modelManager || g_pStartedBlendedHero) return;
    cModel* model = modelManager->GetModel(kMixedModel, 0);
    // The plain pointer is kept beside the cast one, so that a model of another class can still be
    // given back below.
    m_pModel = dynamic_cast<cModelMesh*>(model);
    if (!m_pModel || m_pModel->GetPartCount() == 0)
    {
        if (model) modelManager->RemoveModel(model, 1);
        m_pModel = nullptr;
        cDebugSystem::SendToLog(kAppChannel, "No mixed character: %s did not load\n", kMixedModel);
        return;
    }
    // Claimed only once the model is usable; after a failed load Stop has nothing to undo and
    // Start may be tried again.
    g_pStartedBlendedHero = this;
    m_pModel->SetPos(position);
    m_pModel->SetColor(kMixedColour);
    // No entity owns the model: its part is started here, which makes its machine.
    m_pModel->GetPart(0)->Init();
    // The tree has to be built before the weights are sent to it, and SendToMachine silently drops
    // a message when the part has no machine.
    SendToMachine(kMixerBuild, 0);
    SetWeights(kFirstWeights[0], kFirstWeights[1], kFirstWeights[2]);
    Reach(kFirstReach.x, kFirstReach.y, kFirstReach.z);
    if (console)
    {
        // Added last, since the handlers use the model without checking for it.
        console->AddMemberFunc("blend", this, &cSampleBlendedHero::BlendCommand);
        console->AddMemberFunc("reach", this, &cSampleBlendedHero::ReachCommand);
    }
    cDebugSystem::SendToLog(kAppChannel, "Mixed character %s shown\n", kMixedModel);
}

void cSampleBlendedHero::Update(float seconds)
{
    if (m_pModel) m_pModel->Update(seconds);
}

void cSampleBlendedHero::Draw()
{
    if (!m_pModel) return;
    // The limbs are solved when their targets' transforms are asked for: before the meshes read
    // the arms' bones.
    for (const char* name : kHandTargets)
        if (cBoneStatic* target = m_pModel->GetTag(name)) target->GetTM();
    m_pModel->Draw();
}

void cSampleBlendedHero::Stop()
{
    // Makes a repeated Stop, or the destructor of an instance that never started, harmless to the
    // one that is started.
    if (g_pStartedBlendedHero != this) return;
    g_pStartedBlendedHero = nullptr;
    // The commands go before the model does, so none can reach a model that has been released.
    if (console)
        for (const char* command : {"blend", "reach"})
            console->RemoveSlot(command);
    cModel* model = m_pModel;
    if (modelManager && model) modelManager->RemoveModel(model, 1);
    m_pModel = nullptr;
}

void cSampleBlendedHero::SendToMachine(int kind, int value)
{
    cBodyStateMachine* machine = m_pModel->GetPart(0)->GetBodyStateMachine();
    if (machine) machine->OnMessage(kind, value);
}

void cSampleBlendedHero::BlendCommand(const char* left, const char* right, const char* nod)
{
    // Left unset until ReadNumbers succeeds; on failure the weights in force stay.
    float weights[3];
    if (sample_arguments::ReadNumbers("blend", {left, right, nod}, weights))
        SetWeights(weights[0], weights[1], weights[2]);
}

void cSampleBlendedHero::SetWeights(float left, float right, float nod)
{
    // Messages carry whole numbers, so weights travel as percentages. They are independent and
    // need not add up to 1: the first pose sends 100, 0 and 100.
    SendToMachine(kMixerLeftLean, Percent(left));
    SendToMachine(kMixerRightLean, Percent(right));
    SendToMachine(kMixerNod, Percent(nod));
    // The pose is evaluated again at the next draw, even before the next update.
    cModelPart* part = m_pModel->GetPart(0);
    for (int channel = 0; channel < part->GetChannelsCount(); ++channel)
        part->InvalidateAnim(channel);
    char text[96];
    std::snprintf(text, sizeof text, "blend: left lean %d%%, right lean %d%%, nod %d%%", Percent(left),
                  Percent(right), Percent(nod));
    BlendedHeroSay(text);
}

void cSampleBlendedHero::ReachCommand(const char* x, const char* y, const char* z)
{
    float target[3];
    if (sample_arguments::ReadNumbers("reach", {x, y, z}, target)) Reach(target[0], target[1], target[2]);
}

void cSampleBlendedHero::Reach(float x, float y, float z)
{
    // Checked before either target is touched, so a refused reach leaves both hands where they
    // were.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    {
        BlendedHeroSay("reach needs three finite coordinates");
        return;
    }
    // Side 0 takes x as given and side 1 its negative: the first reach puts the targets at x 0.25
    // and -0.25, with the same y and z.
    for (int side = 0; side < 2; ++side)
    {
        auto* target = dynamic_cast<cBoneLimbTarget*>(m_pModel->GetTag(kHandTargets[side]));
        // A hand without a limb target is passed over, and the other is still moved.
        if (!target) continue;
        target->SetParentSpace(cBoneLimbTarget::MODEL_SPACE);
        target->SetPosRel(tVect3(side ? -x : x, y, z));
        target->Activate(1);
    }
    // LeftHandMiss is called after the loop, so the distance belongs to the new targets.
    char text[128];
    std::snprintf(text, sizeof text, "hands reach %g %g %g: the left hand %.3f from it",
                  static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                  static_cast<double>(LeftHandMiss()));
    BlendedHeroSay(text);
}

// How far the left hand ends from its target once the limb is solved.
float cSampleBlendedHero::LeftHandMiss() const
{
    auto* target = dynamic_cast<cBoneLimbTarget*>(m_pModel->GetTag(kHandTargets[0]));
    cBoneStatic* hand = m_pModel->GetTag(kLeftHand);
    // A length cannot be negative, so -1 marks a missing target or hand; the console line then
    // shows -1.000.
    if (!target || !hand) return -1.0f;
    // The target's transform is asked for first, because that solves the limb; read the other way
    // round, the hand could still be in its earlier place.
    const tVect3 goal = target->GetTM().Row(3);
    return VectLen(hand->GetTM().Row(3) - goal);
}
