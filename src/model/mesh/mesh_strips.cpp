// Strip generation of a mesh, a tool operation: the triangle lists handed to one of the three
// stripifiers, their strips put in place of the groups, and the statistics of the result logged.
#include "quorblet/mesh.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"
#include "quorblet/model_memory.h"

#include "model/strips/tunnel_strips.h"
#include "nvtristrip/nv_tri_strip.h"
#include "striper/striper.h"

#include "mesh_memory.h"

#include <chrono>
#include <vector>

namespace
{
// Turns a mesh's triangle lists into strips with a chosen stripifier and logs how good the result
// is. GenerateStrips passes the whole index buffer to one of three wrappers, which copy their
// library's output into a common form, tStrips. The strips are checked in full before the old
// groups and indices are freed, so a refusal changes nothing. LogStatistics then reads the groups
// now in the mesh, whether new or untouched.
constexpr unsigned NV_CACHE_SIZE = 24;
constexpr unsigned MAX_INDICES = 0xFFFF;
constexpr int DEGENERATE_WARNING_RATIO = 35;
// Indexed by the method number of GenerateStrips, so the order must match its cases.
const char* const METHOD_NAMES[] = {"NONE", "NV (cache aware)", "SGI", "TUNNELING",
                                    "TUNNELING (ignore winding)"};

// Strips as the stripifiers hand them back: one index run per strip.
using tStrips = std::vector<std::vector<uint16_t>>;

bool NvStrips(const uint16_t* indices, unsigned count, tStrips& strips)
{
    // A setting kept by the library, so it has to be made before the strips are generated.
    SetCacheSize(NV_CACHE_SIZE);
    PrimitiveGroup* groups = nullptr;
    unsigned short groupCount = 0;
    if (!GenerateStrips(indices, count, &groups, &groupCount)) return false;
    for (unsigned short g = 0; g < groupCount; ++g)
        strips.emplace_back(groups[g].indices, groups[g].indices + groups[g].numIndices);
    // The indices have been copied into strips by now, so the library's groups can go.
    DeleteStrips(groups);
    return true;
}

void StriperStrips(const uint16_t* indices, unsigned count, tStrips& strips)
{
    STRIPERCREATE create;
    create.NbFaces = count / 3;
    create.WFaces = indices;
    // Asks for 16-bit indices, which the cast of StripRuns below depends on.
    create.AskForWords = true;
    create.OneSided = true;
    create.SGIAlgorithm = false;
    // Joins the strips into one by means of degenerate triangles.
    create.ConnectAllStrips = true;
    Striper striper;
    if (!striper.Init(create)) QB_FATAL(MESHMAN_CHANNEL, "Could not init stripifier.\n");
    STRIPERRESULT result;
    if (!striper.Compute(result)) QB_FATAL(MESHMAN_CHANNEL, "Could not stripify mesh.\n");
    const auto* run = static_cast<const uint16_t*>(result.StripRuns);
    for (unsigned s = 0; s < result.NbStrips; ++s)
    {
        strips.emplace_back(run, run + result.StripLengths[s]);
        // The runs lie end to end: with lengths 5 and 4, the second starts at index 5.
        run += result.StripLengths[s];
    }
}

bool TunnelStrips(const uint16_t* indices, unsigned count, bool ignoreWinding, tStrips& strips)
{
    // Both settings are made before the call, and ignoreWinding is set each time so that an
    // earlier run's choice does not linger.
    SetTunnelIgnoreWinding(ignoreWinding);
    SetTunnelSingleStrip(1);
    tTunnelPrimitiveGroup* groups = nullptr;
    uint16_t groupCount = 0;
    if (!GenerateTunnelStrips(indices, count, groups, groupCount)) return false;
    for (uint16_t g = 0; g < groupCount; ++g)
    {
        strips.emplace_back(groups[g].pIndices, groups[g].pIndices + groups[g].dwIndCount);
        void* block = groups[g].pIndices;
        // The index blocks and then the array of groups are released here, after the copy.
        ModelFree(block);
    }
    void* array = groups;
    ModelFree(array);
    return true;
}

void LogStatistics(const cMesh& mesh, int method, unsigned initIndices, double seconds)
{
    int strips = 0, longest = 0, degenerate = 0, newTriangles = 0;
    const uint16_t* indices = mesh.GetIndBuffer();
    for (uint16_t g = 0; g < mesh.GetPrimGroupCount(); ++g)
    {
        const uint16_t* group = indices + mesh.GetPrimGroupFirstInd(g);
        const unsigned step = mesh.GetPrimGroupIndStep(g);
        newTriangles += mesh.GetPrimGroupTriCount(g);
        bool previousDegenerate = false;
        int run = 0;
        // A step of 0 skips the group instead of looping forever, and adding 3 to j avoids the
        // underflow that subtracting from a short count would bring.
        for (unsigned j = 0; step && j + 3 <= mesh.GetPrimGroupIndCount(g); j += step)
        {
            const bool isDegenerate = cMesh::IsDegenerate(group[j], group[j + 1], group[j + 2]);
            ++run;
            // Degenerate triangles mark the joins between strips. A new strip is counted at the
            // first real triangle after a join, and one more at the end of the group: real, real,
            // degenerate, degenerate, real gives 2.
            if (isDegenerate)
            {
                ++degenerate;
                longest = std::max(longest, run);
                run = 0;
            }
            else if (previousDegenerate)
                ++strips;
            previousDegenerate = isDegenerate;
        }
        ++strips;
    }
    // Whole percent, rounded down: 359 of 1000 gives 35 and no warning, 36 of 100 gives one. A
    // mesh without triangles counts as 100.
    const int ratio = newTriangles ? degenerate * 100 / newTriangles : 100;
    const int initTriangles = static_cast<int>(initIndices / 3);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Stripifier statistics:\n");
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Method: %s\n", METHOD_NAMES[method]);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Strip count:      %d\n", strips);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Real strip count: %d\n", mesh.GetPrimGroupCount());
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Longest strip:    %d\n", longest);
    // Divides the triangles that came in, so joins do not inflate it: 100 triangles in 4 strips
    // give 25.0.
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Avg strip length: %.1f\n",
                            strips ? double(initTriangles) / strips : 0.0);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Vertex count:     %d\n", mesh.GetVertCount());
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Init tri count:   %d\n", initTriangles);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  New tri count:    %d\n", newTriangles);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Degen tri count:  %d\n", degenerate);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Degen tri ratio:  %d%%\n", ratio);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "  Processing time:  %.3fs\n", seconds);
    if (ratio > DEGENERATE_WARNING_RATIO)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                " ******** WARNING ******* Degenarate triangle ratio excedes 35%%\n");
}

int RefuseStrips(const char* what)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "GenerateStrips: %s; the mesh is left unchanged\n", what);
    return 0;
}
} // namespace

// Method 0 changes nothing and logs the statistics of the present groups; 1 to 4 replace them. A
// mesh of more than two bones returns 0 without a message.
int cMesh::GenerateStrips(int method)
{
    if (m_wBoneCount > 2) return 0;
    if (method < 0 || method > 4) return RefuseStrips("unknown method");
    if (IsClone()) return RefuseStrips("a clone shares its source's groups");
    // The stripifiers read the buffer as plain index triples, so strips or other groups would be
    // misread. Several lists are taken as one, and their borders are lost.
    for (uint16_t g = 0; g < m_wPrimGroupCount; ++g)
        if (m_pPrimGroups[g].type != RENDER_PRIMITIVE_TRILIST && method != 0)
            return RefuseStrips("the groups are not lists");
    const auto start = std::chrono::steady_clock::now();
    // Taken before the buffer is replaced, as the statistics need the old count.
    const unsigned count = GetIndCount();
    tStrips strips;
    bool made = true;
    if (method == 1) made = NvStrips(m_pIndBuffer, count, strips);
    if (method == 2) StriperStrips(m_pIndBuffer, count, strips);
    if (method >= 3) made = TunnelStrips(m_pIndBuffer, count, method == 4, strips);
    if (!made) return RefuseStrips("the stripifier failed");
    if (method != 0)
    {
        size_t total = 0;
        for (const auto& strip : strips)
        {
            if (strip.size() < 3) return RefuseStrips("a strip of fewer than 3 indices");
            total += strip.size();
        }
        // The group count, each group's length and the used index count are stored in 16 bits, and
        // these limits keep them from wrapping.
        if (total > MAX_INDICES || strips.size() > MAX_INDICES) return RefuseStrips("strips past 65535 indices");
        // From here on there is no way back, so all refusals come earlier. The strips hold their
        // own copies of the indices.
        MeshFree(m_pPrimGroups);
        MeshFree(m_pIndBuffer);
        m_wPrimGroupCount = static_cast<uint16_t>(strips.size());
        m_pPrimGroups = MeshAllocZeroed<tMeshPrimGroup>(strips.size());
        m_pIndBuffer = MeshAllocZeroed<uint16_t>(total);
        uint16_t* out = m_pIndBuffer;
        for (size_t s = 0; s < strips.size(); ++s)
        {
            m_pPrimGroups[s] = {RENDER_PRIMITIVE_TRISTRIP, static_cast<uint16_t>(strips[s].size())};
            // Strips are laid end to end in group order, each starting where the one before it
            // stopped.
            out = std::copy(strips[s].begin(), strips[s].end(), out);
        }
        m_wUsedIndCount = static_cast<uint16_t>(total);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LogStatistics(*this, method, count, seconds);
    return 1;
}
