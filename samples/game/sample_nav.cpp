// The sample's walking character: a solution of the level's path finder, followed point by point
// (leg by leg with the grid finder), checked against the level's open space and a brute-force
// shortest walk.
#include "sample_nav.h"

#include "sample_arguments.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/path_finder.h"
#include "quorblet/path_grid.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <utility>

namespace
{
constexpr tVect3 kStart{24.0f, 0.0f, 16.0f};     // in the open area
constexpr tVect3 kCheckGoal{40.0f, 0.0f, 31.0f}; // room C's far end, round the corner
// On the straight way from the start to room C's corner.
constexpr tAABB kCrate{{26.5f, 0.0f, 19.25f}, {27.5f, 1.0f, 20.25f}};
constexpr tVect3 kCentre{0.0f, 1.0f, 0.0f}; // an agent asks from its centre above its feet
constexpr float kEyeHeight = 1.7f;
constexpr float kSpeed = 3.0f;      // units a second
constexpr float kCheckStep = 0.05f; // seconds
constexpr int kCheckSteps = 2000;
constexpr float kArrived = 1.0f;     // the goal snaps to a free cell leaning towards the start
constexpr float kSolidSlack = 0.25f; // half a cell: points on the cells' walls count as open
constexpr float kFineCell = 0.25f;   // the brute-force walk's grid
constexpr float kLongest = 1.1f;     // the walk against the shortest
constexpr unsigned kCrateColour = 0xFF8C5A28u, kCharacterColour = 0xFFFF2020u, kPathColour = 0xFFFFFF00u;
constexpr const char* kCommands[] = {"goto", "comehere", "navcheck", "radar"};

float Length(const tVect3& a, const tVect3& b)
{
    return VectLen(b - a);
}
} // namespace

cSampleNav::~cSampleNav()
{
    Stop();
}

void cSampleNav::Start(cBspTree* level, const mapbuilder::tDescription& description,
                       const std::string& radarPath)
{
    m_level = level;
    m_finder = level ? level->GetPathFinder() : nullptr;
    m_feet = kStart;
    m_walk = eWalk::STANDING;
    if (m_finder)
    {
        // The grid finder's blockers snap to its own coarse grid, far wider than a crate.
        if (m_finder->GetType() == 1) m_crate = m_finder->AddBlocker(kCrate);
        m_solution = m_finder->CreateSolution(-1);
    }
    if (console)
    {
        console->AddMemberFunc("goto", this, &cSampleNav::Goto);
        console->AddMemberFunc("comehere", this, &cSampleNav::ComeHere);
        console->AddMemberFunc("navcheck", this, &cSampleNav::Check);
        console->AddMemberFunc("radar", this, &cSampleNav::ToggleRadar);
    }
    m_radar.Start(description, radarPath);
}

void cSampleNav::Stop()
{
    if (console && m_level)
        for (const char* command : kCommands)
            console->RemoveSlot(command);
    if (m_finder)
    {
        m_finder->DestroySolution(m_solution);
        if (m_crate >= 0) m_finder->RemoveBlocker(m_crate);
    }
    m_crate = -1;
    m_finder = nullptr;
    m_level = nullptr;
    m_points.clear();
}

void cSampleNav::Goto(const char* x, const char* y, const char* z)
{
    float at[3];
    if (sample_arguments::ReadNumbers("goto", {x, y, z}, at)) Ask({at[0], at[1], at[2]});
}

void cSampleNav::ComeHere()
{
    Ask(m_player - tVect3{0.0f, kEyeHeight, 0.0f});
}

void cSampleNav::Ask(const tVect3& goal)
{
    if (!m_finder || !m_solution) return;
    m_goal = goal;
    m_points.clear();
    if (!m_finder->FindSolution(m_feet + kCentre, goal + kCentre, m_solution))
    {
        m_walk = eWalk::STANDING;
        if (console) console->Print("goto: no way from %.1f %.1f %.1f", m_feet.x, m_feet.y, m_feet.z);
        return;
    }
    m_walk = eWalk::SEARCHING;
}

// The solution's points to walk; a grid leg starts where the character stands.
void cSampleNav::TakePoints()
{
    m_points.clear();
    for (int i = 0; i < m_solution->GetNodeCount(); ++i)
        m_points.push_back(m_solution->GetNode(i));
    m_next = 0;
    m_walk = m_points.empty() ? eWalk::STANDING : eWalk::WALKING;
    if (console && m_points.empty()) console->Print("goto: no path");
}

void cSampleNav::Update(float seconds, const tVect3& player)
{
    m_player = player;
    if (!m_finder) return;
    cPathGrid::m_called = 0; // the grid finder's searches for this frame
    m_finder->Update();
    if (m_walk == eWalk::SEARCHING && m_solution->Completed()) TakePoints();
    if (m_walk == eWalk::WALKING) Walk(seconds);
}

void cSampleNav::Walk(float seconds)
{
    float left = kSpeed * seconds;
    while (left > 0.0f && m_next < m_points.size())
    {
        const tVect3 target = m_points[m_next];
        const float distance = Length(m_feet, target);
        if (distance > left)
        {
            m_feet = m_feet + (target - m_feet) * (left / distance);
            return;
        }
        m_feet = target;
        left -= distance;
        ++m_next;
        // The grid finder hands out a path a leg at a time.
        if (m_next == m_points.size() && m_finder->GetType() == 0 && m_solution->ContinueSolution())
            TakePoints();
    }
    if (m_next < m_points.size()) return;
    m_walk = eWalk::STANDING;
    if (console) console->Print("arrived at %.2f %.2f %.2f", m_feet.x, m_feet.y, m_feet.z);
}

bool cSampleNav::InCrate(const tVect3& feet) const
{
    return m_crate >= 0 && feet.x > kCrate.min.x && feet.x < kCrate.max.x && feet.z > kCrate.min.z &&
           feet.z < kCrate.max.z;
}

// Solid when no point within the slack around the feet (a little above the floor) is open.
bool cSampleNav::InSolid(const tVect3& feet) const
{
    for (const float dx : {0.0f, -kSolidSlack, kSolidSlack})
        for (const float dz : {0.0f, -kSolidSlack, kSolidSlack})
            if (m_level->GetLeaf(feet + tVect3{dx, 0.3f, dz}) >= 0) return false;
    return true;
}

float cSampleNav::ShortestWalk(const tVect3& from, const tVect3& to) const
{
    const tAABB& box = m_level->Level().nodes[0].bound;
    const int columns = static_cast<int>((box.max.x - box.min.x) / kFineCell) + 1;
    const int rows = static_cast<int>((box.max.z - box.min.z) / kFineCell) + 1;
    const auto place = [&](int c, int r) {
        return tVect3{box.min.x + c * kFineCell, from.y, box.min.z + r * kFineCell};
    };
    std::vector<uint8_t> free(static_cast<size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const tVect3 p = place(c, r);
            free[static_cast<size_t>(c + r * columns)] =
                m_level->GetLeaf(p + tVect3{0.0f, 0.3f, 0.0f}) >= 0 && !InCrate(p);
        }
    // A move of up to two cells a way (16 ways) when every cell of its rectangle is open.
    const auto clear = [&](int c, int r, int dc, int dr)
    {
        for (int x = std::min(c, c + dc); x <= std::max(c, c + dc); ++x)
            for (int z = std::min(r, r + dr); z <= std::max(r, r + dr); ++z)
                if (x < 0 || z < 0 || x >= columns || z >= rows ||
                    !free[static_cast<size_t>(x + z * columns)])
                    return false;
        return true;
    };
    const auto cell = [&](const tVect3& p)
    {
        return std::make_pair(static_cast<int>(std::lround((p.x - box.min.x) / kFineCell)),
                              static_cast<int>(std::lround((p.z - box.min.z) / kFineCell)));
    };
    const auto [c0, r0] = cell(from);
    const auto [c1, r1] = cell(to);
    std::vector<float> distance(static_cast<size_t>(columns) * rows, 1e30f);
    using tItem = std::pair<float, int>;
    std::priority_queue<tItem, std::vector<tItem>, std::greater<tItem>> queue;
    distance[static_cast<size_t>(c0 + r0 * columns)] = 0.0f;
    queue.push({0.0f, c0 + r0 * columns});
    while (!queue.empty())
    {
        const auto [d, at] = queue.top();
        queue.pop();
        if (d > distance[static_cast<size_t>(at)]) continue;
        const int c = at % columns, r = at / columns;
        if (c == c1 && r == r1) break;
        for (int dc = -2; dc <= 2; ++dc)
            for (int dr = -2; dr <= 2; ++dr)
            {
                if (std::gcd(dc, dr) != 1 || !clear(c, r, dc, dr)) continue;
                const float next = d + kFineCell * std::sqrt(static_cast<float>(dc * dc + dr * dr));
                float& known = distance[static_cast<size_t>(c + dc + (r + dr) * columns)];
                if (next < known)
                {
                    known = next;
                    queue.push({next, c + dc + (r + dr) * columns});
                }
            }
    }
    return distance[static_cast<size_t>(c1 + r1 * columns)];
}

void cSampleNav::Check()
{
    if (!m_finder || !console)
    {
        if (console) console->Print("nav check FAILED (no path finder)");
        return;
    }
    m_feet = kStart;
    Ask(kCheckGoal);
    float walked = 0.0f;
    int solid = 0, crate = 0;
    for (int step = 0; step < kCheckSteps && m_walk != eWalk::STANDING; ++step)
    {
        const tVect3 before = m_feet;
        Update(kCheckStep, m_player);
        walked += Length(before, m_feet);
        solid += InSolid(m_feet);
        crate += InCrate(m_feet);
    }
    const float shortest = ShortestWalk(kStart, m_feet);
    const float missed = Length({m_feet.x, 0.0f, m_feet.z}, {kCheckGoal.x, 0.0f, kCheckGoal.z});
    console->Print("walked %.2f, shortest %.2f, ended %.2f from the goal, %d steps in solid, %d in the crate",
                   walked, shortest, missed, solid, crate);
    const bool passed = missed < kArrived && solid == 0 && crate == 0 && walked <= kLongest * shortest;
    console->Print(passed ? "nav check passed" : "nav check FAILED");
}

void cSampleNav::ToggleRadar()
{
    m_showRadar = !m_showRadar;
    if (console) console->Print(m_showRadar ? "radar shown" : "radar hidden");
}

void cSampleNav::Draw(const tVect3& player, float yaw)
{
    if (!render) return;
    if (m_crate >= 0) render->DrawAABB(kCrate, kCrateColour);
    if (m_level)
    {
        render->DrawAABB({m_feet - tVect3{0.3f, 0.0f, 0.3f}, m_feet + tVect3{0.3f, 1.8f, 0.3f}},
                         kCharacterColour);
        for (size_t i = m_next; i < m_points.size(); ++i)
            render->DrawLine3D(i == m_next ? m_feet : m_points[i - 1], m_points[i], kPathColour);
    }
    if (m_showRadar) m_radar.Show(player, yaw, m_level ? std::vector<tVect3>{m_feet} : std::vector<tVect3>{});
}
