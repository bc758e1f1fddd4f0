// Walking the followers of a leader part. Links restored from a game save may name parts in a
// ring; the walk and the forwarding through followers of followers are bounded so that such a
// ring cannot run forever.
#pragma once

#include "quorblet/model_part.h"

constexpr int MODEL_PART_MAX_FOLLOWERS = 64;
constexpr int MODEL_PART_MAX_SYNC_DEPTH = 8;

// Counts how deep the forwarding runs for the time of one leader's walk.
class cFollowerDepth
{
public:
    cFollowerDepth() { ++m_nDepth; }
    ~cFollowerDepth() { --m_nDepth; }
    cFollowerDepth(const cFollowerDepth&) = delete;
    cFollowerDepth& operator=(const cFollowerDepth&) = delete;
    static bool TooDeep() { return m_nDepth > MODEL_PART_MAX_SYNC_DEPTH; }

private:
    static inline int m_nDepth = 0;
};

// visit (follower) for every follower of the leader, in list order.
template <class VISIT> void ForEachFollower(const cModelPart& leader, VISIT visit)
{
    const cFollowerDepth depth;
    if (cFollowerDepth::TooDeep()) return;
    cModelPart* follower = leader.GetSyncPart();
    for (int n = 0; follower && n < MODEL_PART_MAX_FOLLOWERS; ++n)
    {
        cModelPart* next = follower->GetNextSyncPart();
        visit(*follower);
        follower = next;
    }
}
