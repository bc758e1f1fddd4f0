// The viewer's second character: the mixed test character, whose one multi-channel part plays two
// leans of the spine blended by weight and a nod of the neck added on top, through the blend tree
// that its machine script ("HeroMixer") builds; its arms reach a target through their limb
// targets with IK on. Console commands: "blend LEFT RIGHT NOD" sets the tree's three weights
// (0 to 1); "reach X Y Z" puts the left hand's target there in the model's space, the right
// hand's mirrored across the body, and says how far the solved left hand ends from it.
#pragma once

#include "quorblet/class.h"
#include "quorblet/vector.h"

class cModelMesh;

// Start and Stop bracket its life inside the render device's; one started at a time.
class cSampleBlendedHero : public cClass
{
public:
    cSampleBlendedHero() = default;
    ~cSampleBlendedHero() override;
    cSampleBlendedHero(const cSampleBlendedHero&) = delete;
    cSampleBlendedHero& operator=(const cSampleBlendedHero&) = delete;

    // Loads the character at the position and starts its tree; logs what it cannot load.
    void Start(const tVect3& position);
    void Update(float seconds);
    // With the camera and lights set.
    void Draw();
    void Stop();

private:
    void BlendCommand(const char* left, const char* right, const char* nod);
    void SetWeights(float left, float right, float nod);
    void ReachCommand(const char* x, const char* y, const char* z);
    void Reach(float x, float y, float z);
    void SendToMachine(int kind, int value);
    float LeftHandMiss() const;

    cModelMesh* m_pModel = nullptr;
};
