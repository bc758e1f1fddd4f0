// cAreaPathSol: one agent's path request to the area path finder and its result. Created by the
// finder's CreateSolution, filled by FindSolution and the finder's Update, deleted by
// DestroySolution. While its search is pending it sits in the finder's queue; Reset and deletion
// take it out.
#pragma once

#include "quorblet/area_path_finder.h"

#include <cstdint>
#include <vector>

enum eAreaPathState
{
    AREA_PATH_ENDED = 1, // ended with points
    AREA_PATH_IDLE = 3,  // no search, no points
    AREA_PATH_QUEUED = 8,
    AREA_PATH_SEARCHING = 16, // the head of the queue
};

class cAreaPathSol : public cPathSolInterface
{
public:
    // The finder whose queue it joins. A finder deleted first detaches the solutions it made.
    cAreaPathSol(cAreaPathFinder* finder, int owner);
    ~cAreaPathSol() override;
    cAreaPathSol(const cAreaPathSol&) = delete;
    cAreaPathSol& operator=(const cAreaPathSol&) = delete;

    void Draw(float scale) override;
    void Update() override {}
    void Reset() override;
    int Empty() override { return m_points.empty() ? 1 : 0; }
    int Completed() override { return m_state & 1; }
    int GetNodeCount() override { return static_cast<int>(m_points.size()); }
    tVect3 GetNode(int index) override;
    int GetLinkType(int index) override;
    int CheckBlockers() override { return 1; }
    float GetLength() override;
    virtual int GoalReached() { return m_state == AREA_PATH_ENDED && m_found ? 1 : 0; }

    int GetState() const { return m_state; }
    tVect3 GetStart() const { return m_start; }
    tVect3 GetGoal() const { return m_goal; }

private:
    friend class cAreaPathFinder;

    cAreaPathFinder* m_finder;
    cAreaPathSol* m_next = nullptr;
    tAreaInfo m_startInfo{};
    tAreaInfo m_goalInfo{};
    tVect3 m_start{};
    tVect3 m_goal{};
    int m_state = AREA_PATH_IDLE;
    int m_found = 0;
    std::vector<tVect3> m_points;
    std::vector<uint8_t> m_linkTypes;
};
