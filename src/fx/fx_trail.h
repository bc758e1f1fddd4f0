// cFXTrail ("CFXTRAIL"): a ribbon left behind by a moving point of a model (a swung blade). Its
// owner moves the effect every frame; the trail samples that pose at a fixed step into a short
// list of segments across the effect's X axis and joins them with quads that fade with age.
#pragma once

#include "quorblet/fx_base.h"

#include <memory>

struct tTrailNode
{
    tVect3 left;
    tVect3 right;
    float age;
};

class cFXTrail : public cFXBase
{
public:
    // Beyond this a count would only exhaust memory.
    static constexpr int MOST_NODES = 1 << 16;

    cFXTrail() { m_nClassId = CLASSID_CFXTRAIL; }

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;

    int GetNodeCount() const { return m_nNodes; }
    const tTrailNode& Node(int i) const { return m_pNodes[i]; }

    float m_fNodeLife = 0.5f;
    float m_fStep = 0.02f;
    float m_fWidth = 0.2f;
    int m_nMaxNodes = 10;
    float m_fColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int m_nShader = -1;

private:
    void Sample();

    int m_nNodes = 0;
    std::unique_ptr<tTrailNode[]> m_pNodes;
    float m_fTimer = 0.0f;
};
