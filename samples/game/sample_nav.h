// The sample level's walking character and its radar. The character stands in the open area and
// walks by the level's path finder (the area finder of "rooms", the grid finder of "rooms_nodes")
// to the point of the console command "goto X Y Z", or to the player with "comehere", round a
// crate the area finder knows as a blocker. "navcheck" walks it from its start round the crate
// and the corner into room C's far end in fixed steps and prints the check line "nav check
// passed" (or what failed): it arrives, never enters solid or the crate, and walks no more than a
// tenth over the shortest walk. The radar (sample_radar.h) shows the player and the character;
// the console command "radar" switches it on and off (off at start, leaving the corner free).
#pragma once

#include "sample_radar.h"

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <string>
#include <vector>

class cBspTree;
class cPathFinderInterface;
class cPathSolInterface;

// The path data lines of the sample's two levels.
constexpr char kSampleAreaPaths[] = "pathgrid 0.5 8\n";
constexpr char kSampleNodePaths[] = "pathnodes 0.5 16\n";

class cSampleNav : public cClass
{
public:
    cSampleNav() = default;
    ~cSampleNav() override;
    cSampleNav(const cSampleNav&) = delete;
    cSampleNav& operator=(const cSampleNav&) = delete;

    // Once the level is loaded: the character at its start, the crate, the commands and the radar
    // map of the level's description (written as radarPath).
    void Start(cBspTree* level, const mapbuilder::tDescription& description, const std::string& radarPath);
    // The finder's searches and the character's walk; player is the player's eye.
    void Update(float seconds, const tVect3& player);
    // The crate, the character and its path in the level, then the radar.
    void Draw(const tVect3& player, float yaw);
    void Stop();

private:
    enum class eWalk
    {
        STANDING,
        SEARCHING,
        WALKING,
    };

    void Goto(const char* x, const char* y, const char* z);
    void ComeHere();
    void Check();
    void ToggleRadar();
    void Ask(const tVect3& goal);
    void TakePoints();
    void Walk(float seconds);
    // The shortest 16-way walk over a fine grid of the open floor round the crate.
    float ShortestWalk(const tVect3& from, const tVect3& to) const;
    bool InSolid(const tVect3& feet) const;
    bool InCrate(const tVect3& feet) const;

    cBspTree* m_level = nullptr;
    cPathFinderInterface* m_finder = nullptr;
    cPathSolInterface* m_solution = nullptr;
    int m_crate = -1;
    tVect3 m_feet{0.0f, 0.0f, 0.0f};
    tVect3 m_goal{0.0f, 0.0f, 0.0f};
    tVect3 m_player{0.0f, 0.0f, 0.0f};
    std::vector<tVect3> m_points;
    size_t m_next = 0;
    eWalk m_walk = eWalk::STANDING;
    cSampleRadar m_radar;
    bool m_showRadar = false;
};
