#include "sample_viewer.h"

#include "sample_arguments.h"

#include "quorblet/anim_clip.h"
#include "quorblet/anim_pak.h"
#include "quorblet/body_state_machine.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_part.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_light.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr int kAppChannel = 4;
// The skin with its pack; the content folder holds them under "Models".
constexpr char kHeroModel[] = "./models/hero.skin,./models/hero.ap";
constexpr char kHeroPack[] = "./models/hero.ap";
constexpr char kFirstClip[] = "hero_walk";
constexpr uint32_t kHeroColour = 0xFFE0A070u;
constexpr unsigned kAmbient = 0xFF303030u;

// A three-quarter view from the front right, the character in the upper left of the window, clear
// of what the sample draws in screen space.
const tVect3 kViewerCameraPos(2.0f, 1.6f, 3.2f);
const tVect3 kViewerCameraTarget(-1.41f, 0.31f, 0.9f);
constexpr float kViewerFov = 75.0f;
constexpr float kViewerNear = 0.1f, kViewerFar = 50.0f;
// The blended character stands to the right of the first on the screen.
const tVect3 kBlendedHeroPosition(-2.9f, 0.0f, 1.85f);
const tVect3 kViewerLightDirection(-0.5f, -0.6f, -0.6f);

cSampleViewer* g_pStartedViewer = nullptr;

// What the commands say goes to the console (and to standard output while its view is closed).
void ViewerSay(const std::string& text)
{
    if (console) console->Print("%s", text.c_str());
}
} // namespace

cSampleViewer::~cSampleViewer()
{
    Stop();
}

void cSampleViewer::Start()
{
    if (!modelManager || !render || g_pStartedViewer) return;
    // The viewer shows the characters from outside: no first-person models.
    modelManager->SetLoadOptions(MODEL_LOAD_NO_1ST_PERSON);
    m_blended.Start(kBlendedHeroPosition);
    cModel* model = modelManager->GetModel(kHeroModel, 0);
    m_pHero = dynamic_cast<cModelMesh*>(model);
    if (!m_pHero)
    {
        if (model) modelManager->RemoveModel(model, 1);
        cDebugSystem::SendToLog(kAppChannel, "No character: %s did not load\n", kHeroModel);
        return;
    }
    g_pStartedViewer = this;
    m_pPack = m_pHero->GetModelDef()->GetAnimPak(kHeroPack);
    m_pHero->SetColor(kHeroColour);
    // No entity owns the model: its parts are started here, which makes their machines.
    for (int i = 0; i < m_pHero->GetPartCount(); ++i)
        m_pHero->GetPart(i)->Init();
    if (console)
    {
        console->AddMemberFunc("clips", this, &cSampleViewer::ListClips);
        console->AddMemberFunc("clip", this, &cSampleViewer::PlayClip);
        console->AddMemberFunc("cliptime", this, &cSampleViewer::SetClipTime);
    }
    PlayClip(kFirstClip);
    // The skeleton drawn over the meshes shows the bones that carry no mesh (the arms).
    m_previousDrawSkeleton = cBoneStatic::m_bDrawSkeleton;
    cBoneStatic::m_bDrawSkeleton = 1;
    cDebugSystem::SendToLog(kAppChannel, "Character %s shown with %d parts\n", kHeroModel,
                            static_cast<int>(m_pHero->GetPartCount()));
}

void cSampleViewer::Update(float seconds)
{
    if (m_pHero) m_pHero->Update(seconds);
    m_blended.Update(seconds);
}

void cSampleViewer::Draw()
{
    if (!render) return;
    SetCameraAndLight();
    if (m_pHero) m_pHero->Draw();
    m_blended.Draw();
}

void cSampleViewer::Stop()
{
    m_blended.Stop();
    if (g_pStartedViewer != this) return;
    g_pStartedViewer = nullptr;
    if (console)
        for (const char* command : {"clips", "clip", "cliptime"})
            console->RemoveSlot(command);
    cBoneStatic::m_bDrawSkeleton = m_previousDrawSkeleton;
    cModel* model = m_pHero;
    if (modelManager && model) modelManager->RemoveModel(model, 1);
    m_pHero = nullptr;
    m_pPack = nullptr;
}

void cSampleViewer::SetCameraAndLight() const
{
    cRenderCamera camera = render->GetCamera();
    camera.SetFov(kViewerFov);
    camera.SetZ(kViewerNear, kViewerFar, kViewerNear, kViewerFar);
    camera.SetPosRot(kViewerCameraPos, kViewerCameraTarget, 0.0f);
    render->SetCamera(camera);
    tRenderLight light{};
    light.type = RENDER_LIGHT_DIRECTIONAL;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.direction = Unit(kViewerLightDirection);
    render->SetLight(0, light);
    render->SetAmbient(kAmbient);
    render->ApplyLights(1);
}

void cSampleViewer::ListClips()
{
    if (!m_pPack)
    {
        ViewerSay("no animation pack");
        return;
    }
    for (int part = 0; part < m_pPack->GetPartCount() && part < m_pHero->GetPartCount(); ++part)
    {
        std::string names;
        for (int i = 0; i < m_pPack->GetAnimCount(part); ++i)
            names += std::string(" ") + m_pPack->GetAnim(part, i)->GetName();
        ViewerSay(std::string(m_pHero->GetPart(part)->GetName()) + ":" + names);
    }
}

// The part whose pack clips hold the name plays it through its machine's state of that name.
void cSampleViewer::PlayClip(const char* name)
{
    for (int part = 0; m_pPack && part < m_pPack->GetPartCount() && part < m_pHero->GetPartCount(); ++part)
    {
        if (m_pPack->GetAnimIndexByName(static_cast<uint16_t>(part), name) == cModelAnimPak::NO_ANIM)
            continue;
        cModelPart* target = m_pHero->GetPart(part);
        cBodyStateMachine* machine = target->GetBodyStateMachine();
        const std::string partName = target->GetName();
        if (!machine || !machine->GotoState(name))
            ViewerSay("the " + partName + " have no state " + name + " to play it");
        else
            ViewerSay(partName + " plays " + name);
        return;
    }
    ViewerSay(std::string("unknown clip ") + name + ": \"clips\" lists them");
}

void cSampleViewer::SetClipTime(const char* time)
{
    float seconds = 0.0f;
    if (!sample_arguments::ParseFloat(time, seconds) || seconds < 0.0f)
    {
        ViewerSay("cliptime needs a time of 0 seconds or more");
        return;
    }
    for (int part = 0; part < m_pHero->GetPartCount(); ++part)
        if (m_pHero->GetPart(part)->GetCurrentAnim()) m_pHero->GetPart(part)->SetAnimElapsedTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "clip time %g s", static_cast<double>(seconds));
    ViewerSay(text);
}
