// Test-level builder: turns a text description of axis-aligned boxes into a level tree and writes
// its map and portal files. Shared by the map_builder tool, the world tests and the benchmarks.
//
// Description, one box a line, later lines overriding earlier ones where they overlap; space
// outside every box is solid:
//   open  x0 y0 z0 x1 y1 z1 [zone]   rooms, corridors, door gaps
//   water x0 y0 z0 x1 y1 z1 [zone] [surface=SKIN shader=NAME]
//                                    open space with water content; with a surface its top is
//                                    a reflecting water surface: a static model of the skin (a flat
//                                    quad drawn with the shader, water_surface_model.h), the level's
//                                    water reflection height (the first surface's), leaves and
//                                    static models wholly below or above it marked for the
//                                    reflection pass to skip
//   solid x0 y0 z0 x1 y1 z1          pillars and walls inside open space
//   model x0 y0 z0 x1 y1 z1 [parts]  a box brush model ("~0", "~1" ...), kept apart from the tree,
//                                    its box cut along x into that many brushes (1 unless given)
//   invisible x0 y0 z0 x1 y1 z1 [flags]  a box invisible brush with those content flags, listed
//                                    in the leaves it overlaps; it changes no open space
//   tube x0 y0 z0 x1 y1 z1 [flags]   an upright capped bezier tube inside the box, with those
//                                    patch flags; it changes no open space
//   arc x0 y0 z0 x1 y1 z1 [flags] [points]  the same as an open half tube of that many points a
//                                    row (17 unless given)
//   static x0 y0 z0 x1 y1 z1 name [flags=F] [billboard=B] [projective=P]
//                                    a static model of the named definition filling the box,
//                                    placed at its floor centre and listed in the leaves it
//                                    overlaps, with those instance flags, billboard kind and model
//                                    projective
//   shader x0 y0 z0 x1 y1 z1 name [flags]  the surfaces lying inside the box take the shader
//                                    (and OR the surface flags)
//   lightmaps pages size             lightmap pages of size x size texels; surface s is placed
//                                    on page s % pages, the page spanning the surface, with texel
//                                    (u, v) of page p holding LightmapTexel(p, u, v)
//   billboard name instances         a billboard kind whose skin is the named definition's
//   projective texture               a model projective (axes x and z)
//   ground texture                   the ground projective
//   sky ..., rain ...                the sky record and the rain (sky_rain_chunks.h)
//   pathgrid cell area [step height] area path data over the level's floors: cells of that size,
//                                    areas of that many cells a side, neighbours joined within a
//                                    step of that height, floors needing that much room above
//   pathnodes cell sector [step height]  grid path data over the level's floors instead: a node
//                                    a cell of that size, sectors cut from blocks of that many
//                                    cells a side (path_grid_builder.h)
//   jump x0 y0 z0 x1 y1 z1           a jump link from the floor cell at the first point to the
//                                    one at the second
//   ambient ..., light ...           the light block of the LIGHT chunk (light_block_writer.h)
//   terrain ...                      a heightfield terrain (terrain_builder.h)
//   grass ...                        grass on the terrain and its mask file (grass_builder.h)
//   sound KIND NAME x y z            a sound placed in the level (env_sounds_chunk.h)
// Numbers may be written in hex (0x...). '#' starts a comment.
#pragma once

#include "area_path_builder.h"
#include "path_grid_builder.h"
#include "light_block_writer.h"
#include "sky_rain_chunks.h"
#include "entities_chunk.h"
#include "env_sounds_chunk.h"
#include "grass_builder.h"
#include "quorblet/bsp_tree.h"
#include "terrain_builder.h"
#include "water_surface_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace mapbuilder
{
constexpr uint16_t CONTENT_WATER = 1; // the level queries take content 1 for water
constexpr char BILLBOARD_SHADER[] = "BillboardShader";
// Skip bits of the reflection pass.
constexpr uint16_t LEAF_BELOW_WATER = 0x10, LEAF_ABOVE_WATER = 0x20;
constexpr int32_t MODEL_BELOW_WATER = 0x800, MODEL_ABOVE_WATER = 0x1000;

// The texel a builder lightmap page holds at (u, v).
inline uint32_t LightmapTexel(int page, int u, int v)
{
    return 0xFF000000u | uint32_t(page & 0xFF) << 16 | uint32_t(v & 0xFF) << 8 | uint32_t(u & 0xFF);
}

struct tBox
{
    enum eKind
    {
        OPEN,
        WATER,
        SOLID,
        MODEL,
        INVISIBLE,
        TUBE,
        ARC,
        STATIC
    } kind;
    tAABB bound;
    int zone;
    int32_t flags = 0;     // invisible brushes, tubes and static models only
    std::string name = {}; // static models only
    int billboard = 0;     // static models only
    int projective = -1;   // static models only
    int points = 17;       // arcs only: points a row
    int parts = 1;         // brush models only: brushes along x

    // Invisible brushes, tubes and models leave the level's open and solid space alone.
    bool ShapesSpace() const { return kind == OPEN || kind == WATER || kind == SOLID; }
    bool HasFlags() const { return kind == INVISIBLE || IsPatch(); }
    bool IsPatch() const { return kind == TUBE || kind == ARC; }
};

struct tShaderBox
{
    tAABB bound;
    std::string name;
    int32_t surfFlags;
};

// A reflecting water surface over the top of a water box.
struct tWaterSurface
{
    tAABB pool;
    std::string skin;
    std::string shader;
};

struct tBillboardKind
{
    std::string def;
    int instances;
};

struct tDescription
{
    std::vector<tBox> boxes;
    std::vector<tShaderBox> shaders;
    std::vector<tWaterSurface> waterSurfaces;
    int lightmapPages = 0;
    int lightmapSize = 0;
    std::vector<tBillboardKind> billboards;
    std::vector<std::string> projectives;
    std::string ground;
    bool sky = false;
    tSkySetup skySetup;
    std::vector<tRainDesc> rains;
    bool pathGrid = false;
    tAreaPathSettings pathSettings;
    std::vector<tJump> jumps;
    bool pathNodes = false;
    tAreaPathSettings nodeFloors;
    tPathGridSettings nodeSettings;
    tLightBlockDesc lights;
    std::vector<tEntityDesc> entities;
    std::vector<tEnvSound> sounds;
    bool hasTerrain = false;
    tTerrainDesc terrain;
    bool hasGrass = false;
    tGrassDesc grass;
};

inline bool ParseInt(const std::string& word, int32_t& value)
{
    try
    {
        size_t used = 0;
        value = static_cast<int32_t>(std::stoll(word, &used, 0));
        return used == word.size();
    }
    catch (...)
    {
        return false;
    }
}

// The key=value words after a static model's name.
inline bool ParseStaticOptions(std::istringstream& words, tBox& box)
{
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        int32_t value = 0;
        if (equals == std::string::npos || !ParseInt(word.substr(equals + 1), value)) return false;
        const std::string key = word.substr(0, equals);
        if (key == "flags")
            box.flags = value;
        else if (key == "billboard")
            box.billboard = value;
        else if (key == "projective")
            box.projective = value;
        else
            return false;
    }
    return true;
}

// The key=value words after a water box's zone: a surface wants both its skin and its shader.
inline bool ParseWaterSurface(std::istringstream& words, const tAABB& pool, tDescription& out)
{
    tWaterSurface surface{pool, {}, {}};
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        if (key == "surface" && value.size() < sizeof(tBspModelDef::name))
            surface.skin = value;
        else if (key == "shader")
            surface.shader = value;
        else
            return false;
    }
    if (surface.skin.empty() && surface.shader.empty()) return true;
    if (surface.skin.empty() || surface.shader.empty()) return false;
    out.waterSurfaces.push_back(surface);
    return true;
}

// The lines that are no boxes; false when kind is none of them.
inline bool ParseDirective(const std::string& kind, std::istringstream& words, tDescription& out, bool& ok)
{
    ok = true;
    if (kind == "lightmaps")
        ok = static_cast<bool>(words >> out.lightmapPages >> out.lightmapSize) && out.lightmapPages > 0 &&
             out.lightmapSize > 0;
    else if (kind == "billboard")
    {
        tBillboardKind billboard{};
        ok = static_cast<bool>(words >> billboard.def >> billboard.instances);
        out.billboards.push_back(billboard);
    }
    else if (kind == "projective")
    {
        std::string texture;
        ok = static_cast<bool>(words >> texture);
        out.projectives.push_back(texture);
    }
    else if (kind == "ground")
        ok = static_cast<bool>(words >> out.ground);
    else if (kind == "sky")
        ok = out.sky = ParseSkyLine(words, out.skySetup);
    else if (kind == "rain")
        ok = ParseRainLine(words, out.rains);
    else if (kind == "pathgrid")
    {
        tAreaPathSettings& p = out.pathSettings;
        ok = static_cast<bool>(words >> p.cellSize >> p.areaSize) && p.cellSize > 0.0f && p.areaSize > 0 &&
             p.areaSize <= 256;
        if (words >> p.stepHeight) ok = ok && static_cast<bool>(words >> p.agentHeight);
        out.pathGrid = true;
        ok = ok && !out.pathNodes; // a map holds path data of one kind
    }
    else if (kind == "pathnodes")
    {
        tAreaPathSettings& p = out.nodeFloors;
        ok = static_cast<bool>(words >> p.cellSize >> out.nodeSettings.sectorCells) && p.cellSize > 0.0f &&
             out.nodeSettings.sectorCells > 0 && !out.pathGrid;
        if (words >> p.stepHeight) ok = ok && static_cast<bool>(words >> p.agentHeight);
        out.pathNodes = true;
    }
    else if (kind == "light" || kind == "ambient")
        ok = ParseLightLine(kind, words, out.lights);
    else if (kind == "entity")
        ok = ParseEntityLine(words, out.entities);
    else if (kind == "sound")
        ok = ParseSoundLine(words, out.sounds);
    else if (kind == "jump")
    {
        tJump jump{};
        ok = static_cast<bool>(words >> jump.from.x >> jump.from.y >> jump.from.z >> jump.to.x >> jump.to.y >>
                               jump.to.z);
        out.jumps.push_back(jump);
    }
    else if (kind == "terrain")
        ok = out.hasTerrain = ParseTerrainLine(words, out.terrain);
    else if (kind == "grass")
        ok = out.hasGrass = ParseGrassLine(words, out.grass);
    else
        return false;
    return true;
}

// False with a reason for a line that is not a box.
inline bool Parse(const std::string& text, tDescription& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        bool ok = true;
        if (ParseDirective(kind, words, out, ok))
        {
            if (ok) continue;
            error = "line " + std::to_string(number) + ": bad " + kind;
            return false;
        }
        tBox box{tBox::OPEN, {}, 0};
        bool shader = false;
        if (kind == "water")
            box.kind = tBox::WATER;
        else if (kind == "solid")
            box.kind = tBox::SOLID;
        else if (kind == "model")
            box.kind = tBox::MODEL;
        else if (kind == "invisible")
            box.kind = tBox::INVISIBLE;
        else if (kind == "tube")
            box.kind = tBox::TUBE;
        else if (kind == "arc")
            box.kind = tBox::ARC;
        else if (kind == "static")
            box.kind = tBox::STATIC;
        else if (kind == "shader")
            shader = true;
        else if (kind != "open")
        {
            error = "line " + std::to_string(number) + ": unknown kind " + kind;
            return false;
        }
        for (int i = 0; i < 6; ++i)
            if (!(words >> box.bound.v(i)))
            {
                error = "line " + std::to_string(number) + ": six coordinates wanted";
                return false;
            }
        if (shader)
        {
            tShaderBox added{box.bound, {}, 0};
            if (!(words >> added.name) || added.name.size() >= sizeof(tBspShaderRef::name))
            {
                error = "line " + std::to_string(number) + ": a shader wants a name";
                return false;
            }
            std::string flags;
            if (words >> flags && !ParseInt(flags, added.surfFlags))
            {
                error = "line " + std::to_string(number) + ": bad surface flags";
                return false;
            }
            out.shaders.push_back(added);
            continue;
        }
        if (box.kind == tBox::STATIC)
        {
            if (!(words >> box.name) || box.name.size() >= sizeof(tBspModelDef::name) ||
                !ParseStaticOptions(words, box))
            {
                error =
                    "line " + std::to_string(number) + ": a static model wants a definition name and options";
                return false;
            }
        }
        else if (box.kind == tBox::MODEL)
        {
            int parts = 1;
            if (words >> parts && parts < 1)
            {
                error = "line " + std::to_string(number) + ": a model wants at least one part";
                return false;
            }
            box.parts = std::max(parts, 1);
        }
        else
            words >> (box.HasFlags() ? box.flags : box.zone);
        if (box.kind == tBox::ARC) words >> box.points;
        for (int a = 0; a < 3; ++a)
            if (!(box.bound.min[a] < box.bound.max[a]))
            {
                error = "line " + std::to_string(number) + ": empty box";
                return false;
            }
        if (box.kind == tBox::WATER) words.clear(); // the zone may be left out before the surface
        if (box.kind == tBox::WATER && !ParseWaterSurface(words, box.bound, out))
        {
            error = "line " + std::to_string(number) + ": a water surface wants surface=SKIN and shader=NAME";
            return false;
        }
        out.boxes.push_back(box);
    }
    return true;
}

class cLevelBuilder
{
public:
    explicit cLevelBuilder(const tDescription& description) : m_desc(description) {}

    // Fast visibility: a leaf sees the leaves it reaches through at most FAST_VIS_PORTALS portals
    // (the build information then records that the full pass did not run). For large levels.
    void SetFastVis(bool fast) { m_fastVis = fast; }

    void Build(tBspLevel& level)
    {
        m_level = &level;
        level = tBspLevel{};
        tAABB world;
        world.Init();
        for (const tBox& box : m_desc.boxes)
        {
            if (!box.ShapesSpace()) continue;
            world.Add(box.bound.min);
            world.Add(box.bound.max);
            for (int a = 0; a < 3; ++a)
            {
                m_cuts[a].insert(box.bound.min[a]);
                m_cuts[a].insert(box.bound.max[a]);
            }
        }
        for (int a = 0; a < 3; ++a)
        {
            world.min[a] -= 1.0f;
            world.max[a] += 1.0f;
        }
        level.nodes.emplace_back();
        level.nodes[0].parent = -1;
        BuildNode(0, world);
        SortLeafsByZone();
        MakeBrushGroups();
        MakeBrushModels();
        MakeSurfaces();
        MakePortals();
        MakeLeafLists();
        MarkReflectionSides();
        MakeVisibility();
        MakeZones();
        level.shaders.push_back(tBspShaderRef{"textures/builder/wall", -1});
        ApplyShaders();
        MakeLightmaps();
        MakeBillboards();
        MakeProjectives();
        if (m_desc.sky) m_level->keptChunks.emplace_back(CHUNK_SKY, SkyRecord(m_desc.skySetup));
        if (!m_desc.rains.empty())
            m_level->keptChunks.emplace_back(CHUNK_RAIN, RainChunk(m_desc.rains, level));
        if (m_desc.pathGrid) MakeAreaPathData(world);
        if (m_desc.pathNodes) MakePathGridData(world);
        if (!m_desc.sounds.empty())
            m_level->keptChunks.emplace_back(CHUNK_ENV, EnvSoundsChunk(m_desc.sounds));
        level.entities = EntitiesText(m_desc.entities);
        level.info.version = 0x1400;
        level.info.platform = 1;
        level.info.fullVis = m_fastVis ? 0 : 1;
        level.info.lightSamples = 1;
        level.info.buildId = static_cast<int32_t>(level.leafs.size() * 7919 + level.portalLeaves.size());
        std::snprintf(level.info.computerName, sizeof(level.info.computerName), "map_builder");
    }

    // The floors of the open space (the bound before its margin) cut into cells.
    cAreaPathBuilder Floors(tAABB world, const tAreaPathSettings& settings) const
    {
        for (int a = 0; a < 3; ++a)
        {
            world.min[a] += 1.0f;
            world.max[a] -= 1.0f;
        }
        return cAreaPathBuilder([this](const tVect3& p) { return BoxAt(p) < 0; }, world, m_cuts[1], settings);
    }

    // Area path data over the floors.
    void MakeAreaPathData(const tAABB& world)
    {
        m_level->keptChunks.emplace_back(CHUNK_NEWPATHGRID,
                                         Floors(world, m_desc.pathSettings).Build(m_desc.jumps));
    }

    // Grid path data over the floors: the graph (chunk 11) and its labels (chunk 14).
    void MakePathGridData(const tAABB& world)
    {
        const cAreaPathBuilder floors = Floors(world, m_desc.nodeFloors);
        const cPathGridGraph graph = cPathGridBuilder(floors, *m_level, m_desc.nodeSettings).Build();
        m_level->keptChunks.emplace_back(CHUNK_PATH, GraphBytes(graph, false));
        if (!graph.labels.empty()) m_level->keptChunks.emplace_back(CHUNK_PATHEXTRA, GraphBytes(graph, true));
    }

    // Where the description puts a point: -1 solid, else the box.
    int BoxAt(const tVect3& p) const
    {
        for (size_t i = m_desc.boxes.size(); i-- > 0;)
        {
            if (!m_desc.boxes[i].ShapesSpace()) continue;
            const tAABB& b = m_desc.boxes[i].bound;
            // Half-open, so a point on a face shared by two boxes belongs to exactly one.
            if (p.x >= b.min.x && p.x < b.max.x && p.y >= b.min.y && p.y < b.max.y && p.z >= b.min.z &&
                p.z < b.max.z)
                return m_desc.boxes[i].kind == tBox::SOLID ? -1 : static_cast<int>(i);
        }
        return -1;
    }

private:
    static tVect3 Centre(const tAABB& b)
    {
        return {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
    }

    int Plane(int axis, float d, bool negative)
    {
        const auto key = std::make_tuple(axis, d, negative);
        const auto found = m_planes.find(key);
        if (found != m_planes.end()) return found->second;
        _tPlane plane{};
        plane.normal[axis] = negative ? -1.0f : 1.0f;
        plane.d = negative ? -d : d;
        plane.axis = static_cast<uint16_t>(negative ? PLANE_ANY_AXIS + axis : axis);
        plane.octant = negative ? static_cast<uint16_t>(1 << axis) : 0;
        m_level->planes.push_back(plane);
        return m_planes[key] = static_cast<int>(m_level->planes.size() - 1);
    }

    // Splits region at the box face nearest its middle along its longest axis that has one.
    void BuildNode(int node, const tAABB& region)
    {
        int axis = -1;
        float cut = 0.0f;
        float bestExtent = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            const float extent = region.max[a] - region.min[a];
            const float middle = (region.min[a] + region.max[a]) * 0.5f;
            auto it = m_cuts[a].upper_bound(region.min[a]);
            float best = 0.0f;
            bool any = false;
            for (; it != m_cuts[a].end() && *it < region.max[a]; ++it)
                if (!any || std::fabs(*it - middle) < std::fabs(best - middle))
                {
                    best = *it;
                    any = true;
                }
            if (any && extent > bestExtent)
            {
                axis = a;
                cut = best;
                bestExtent = extent;
            }
        }
        tBspNode& n = m_level->nodes[node];
        n.bound = region;
        n.plane = static_cast<uint16_t>(Plane(axis, cut, false));
        tAABB front = region, back = region;
        front.min[axis] = cut;
        back.max[axis] = cut;
        const int16_t frontChild = Child(front, node);
        const int16_t backChild = Child(back, node);
        m_level->nodes[node].children[0] = frontChild;
        m_level->nodes[node].children[1] = backChild;
    }

    bool HasCut(const tAABB& region) const
    {
        for (int a = 0; a < 3; ++a)
        {
            auto it = m_cuts[a].upper_bound(region.min[a]);
            if (it != m_cuts[a].end() && *it < region.max[a]) return true;
        }
        return false;
    }

    int16_t Child(const tAABB& region, int parent)
    {
        if (HasCut(region))
        {
            const int index = static_cast<int>(m_level->nodes.size());
            m_level->nodes.emplace_back();
            m_level->nodes.back().parent = static_cast<int16_t>(parent);
            BuildNode(index, region);
            return static_cast<int16_t>(index);
        }
        const int box = BoxAt(Centre(region));
        if (box < 0)
        {
            m_solids.push_back(region);
            return 0;
        }
        tBspLeaf leaf{};
        leaf.bound = region;
        leaf.billboardModelBound.Init();
        leaf.entityLinkHeads[0] = leaf.entityLinkHeads[1] = -1;
        leaf.parent = static_cast<int16_t>(parent);
        leaf.zone = static_cast<uint16_t>(m_desc.boxes[box].zone);
        leaf.content = m_desc.boxes[box].kind == tBox::WATER ? CONTENT_WATER : 0;
        m_level->leafs.push_back(leaf);
        return static_cast<int16_t>(~static_cast<int>(m_level->leafs.size() - 1));
    }

    void SortLeafsByZone()
    {
        std::vector<tBspLeaf>& leafs = m_level->leafs;
        std::vector<int> order(leafs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return leafs[a].zone < leafs[b].zone; });
        std::vector<int> newIndex(order.size());
        std::vector<tBspLeaf> sorted(order.size());
        for (size_t i = 0; i < order.size(); ++i)
        {
            newIndex[order[i]] = static_cast<int>(i);
            sorted[i] = leafs[order[i]];
        }
        leafs = sorted;
        for (tBspNode& node : m_level->nodes)
            for (int16_t& child : node.children)
                if (child < 0) child = static_cast<int16_t>(~newIndex[~child]);
        // Brushes: one box brush per solid region.
        for (const tAABB& solid : m_solids)
            AddBoxBrush(solid);
    }

    // The axis across which two boxes share a piece of face of positive area, else -1.
    static int SharedFaceAxis(const tAABB& a, const tAABB& b)
    {
        int touching = -1;
        for (int k = 0; k < 3; ++k)
        {
            if (a.max[k] == b.min[k] || b.max[k] == a.min[k])
                touching = touching < 0 ? k : 3;
            else if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k]))
                return -1;
        }
        return touching == 3 ? -1 : touching;
    }

    // Each leaf lists, as a range of one-brush groups, the brushes it shares a face with: the walls
    // a ray leaving the leaf can hit.
    void MakeBrushGroups()
    {
        for (tBspLeaf& leaf : m_level->leafs)
        {
            leaf.firstBrushGroup = static_cast<uint16_t>(m_level->brushGroups.size());
            for (size_t b = 0; b < m_level->brushes.size(); ++b)
            {
                const tAABB& bound = m_level->brushes[b].bound;
                if (SharedFaceAxis(leaf.bound, bound) < 0) continue;
                tBspBrushGroup group{static_cast<uint16_t>(b), 1, 0, 0, bound};
                for (int a = 0; a < 3; ++a)
                {
                    group.bound.min[a] -= 0.5f;
                    group.bound.max[a] += 0.5f;
                }
                m_level->brushGroups.push_back(group);
                ++leaf.numBrushGroups;
            }
        }
    }

    template <class T> static void Put(std::vector<uint8_t>& out, const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof(T));
    }

    // Each model box becomes a brush model of its box parts (slabs along x) and one mesh, in model
    // space about its centre.
    void MakeBrushModels()
    {
        std::vector<const tBox*> models;
        for (const tBox& box : m_desc.boxes)
            if (box.kind == tBox::MODEL) models.push_back(&box);
        if (models.empty()) return;
        std::vector<uint8_t> records, parts, faces, points, normals, meshes, geometry;
        for (size_t m = 0; m < models.size(); ++m)
        {
            const tAABB& box = models[m]->bound;
            const tVect3 centre = Centre(box);
            const tVect3 half = box.max - centre;
            char name[8] = {};
            std::snprintf(name, sizeof(name), "~%d", static_cast<int>(m));
            records.insert(records.end(), name, name + 8);
            for (int32_t value : {0, models[m]->parts, 0, 1, 0})
                Put(records, value);
            Put(records, centre);
            for (int k = 0; k < 9; ++k)
                Put(records, k % 4 == 0 ? 1.0f : 0.0f);
            Put(records, box);
            for (int a = 0; a < 3; ++a)
            {
                tVect3 axis{0.0f, 0.0f, 0.0f};
                axis[a] = half[a];
                Put(records, axis);
            }
            for (int p = 0; p < models[m]->parts; ++p)
                AddModelPart(*models[m], p, parts, faces, points, normals);
        }
        for (size_t m = 0; m < models.size(); ++m)
            AddModelMesh(models[m]->bound, meshes, geometry);
        std::vector<uint8_t> body;
        Put(body, int32_t{1});
        Put(body, tBspShaderRef{"textures/builder/model", -1});
        Put(body, static_cast<int32_t>(models.size()));
        for (const auto* block : {&records, &parts, &faces, &points, &normals, &meshes, &geometry})
            body.insert(body.end(), block->begin(), block->end());
        m_level->keptChunks.emplace_back(CHUNK_BRUSH_MODELS, std::move(body));
    }

    // Part p of a model: slab p of its box along x, a box brush with its six faces in model space.
    static void AddModelPart(const tBox& model, int p, std::vector<uint8_t>& parts,
                             std::vector<uint8_t>& faces, std::vector<uint8_t>& points,
                             std::vector<uint8_t>& normals)
    {
        const tAABB& box = model.bound;
        const float width = (box.max.x - box.min.x) / float(model.parts);
        tAABB slab = box;
        slab.min.x = box.min.x + width * float(p);
        slab.max.x = p + 1 == model.parts ? box.max.x : slab.min.x + width;
        const tVect3 centre = Centre(slab) - Centre(box);
        const tVect3 half = slab.max - Centre(slab);
        for (int32_t value : {6, 0, 0})
            Put(parts, value);
        Put(parts, centre);
        for (int k = 0; k < 9; ++k)
            Put(parts, k % 4 == 0 ? 1.0f : 0.0f);
        Put(parts, half);
        Put(parts, slab);
        for (int a = 0; a < 3; ++a)
            for (float sign : {1.0f, -1.0f})
                AddModelFace(a, sign, centre, half, faces, points, normals);
    }

    static void AddModelFace(int axis, float sign, const tVect3& centre, const tVect3& half,
                             std::vector<uint8_t>& faces, std::vector<uint8_t>& points,
                             std::vector<uint8_t>& normals)
    {
        _tPlane plane{};
        plane.normal[axis] = sign;
        plane.d = sign * centre[axis] + half[axis];
        plane.axis = static_cast<uint16_t>(sign > 0 ? axis : PLANE_ANY_AXIS + axis);
        plane.SetOct();
        Put(faces, plane);
        for (int32_t value : {0, 4, 0, 0})
            Put(faces, value);
        for (int k = 0; k < 8; ++k)
            Put(faces, 0.0f);
        Put(faces, plane.normal);
        Put(faces, plane.d);
        Put(faces, int32_t{0});
        Put(faces, int32_t{-1});
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (const auto& [cu, cv] :
             {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{1.0f, 1.0f}, std::pair{-1.0f, 1.0f}})
        {
            tVect3 p = centre;
            p[axis] += sign * half[axis];
            p[u] += cu * half[u];
            p[v] += cv * half[v];
            Put(points, p);
            Put(normals, plane.normal);
        }
    }

    // One level-vertex mesh: a quad per face of the box.
    static void AddModelMesh(const tAABB& box, std::vector<uint8_t>& meshes, std::vector<uint8_t>& geometry)
    {
        const tVect3 centre = Centre(box);
        const tVect3 half = box.max - centre;
        std::vector<uint16_t> indices;
        for (int a = 0; a < 3; ++a)
            for (float sign : {1.0f, -1.0f})
            {
                const int u = (a + 1) % 3, v = (a + 2) % 3;
                const uint16_t first = static_cast<uint16_t>(indices.size() / 6 * 4);
                for (const auto& [cu, cv] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f},
                                             std::pair{1.0f, 1.0f}, std::pair{-1.0f, 1.0f}})
                {
                    tVXBsp vertex{};
                    vertex.pos[a] = sign * half[a];
                    vertex.pos[u] = cu * half[u];
                    vertex.pos[v] = cv * half[v];
                    vertex.nor[a] = sign;
                    Put(geometry, vertex);
                }
                for (uint16_t k : {0, 1, 2, 0, 2, 3})
                    indices.push_back(static_cast<uint16_t>(first + k));
            }
        for (uint16_t index : indices)
            Put(geometry, index);
        const int16_t header[4] = {0, 1, 24, static_cast<int16_t>(indices.size())};
        for (int16_t value : header)
            Put(meshes, value);
        Put(meshes, uint64_t{0});
    }

    void AddBoxBrush(const tAABB& box)
    {
        tBspBrush brush{static_cast<int32_t>(m_level->brushSides.size()), 6, 0, 0, box};
        for (int a = 0; a < 3; ++a)
        {
            m_level->brushSides.push_back({Plane(a, box.max[a], false), -1, 0});
            m_level->brushSides.push_back({Plane(a, box.min[a], true), -1, 0});
        }
        m_level->brushes.push_back(brush);
    }

    // A quad on each leaf face that has solid right behind it, facing into the leaf.
    void MakeSurfaces()
    {
        for (tBspLeaf& leaf : m_level->leafs)
        {
            leaf.firstSurf = static_cast<int32_t>(m_level->surfs.size());
            for (int a = 0; a < 3; ++a)
                for (int side = 0; side < 2; ++side)
                {
                    tVect3 behind = Centre(leaf.bound);
                    behind[a] = side ? leaf.bound.max[a] + 0.01f : leaf.bound.min[a] - 0.01f;
                    if (BoxAt(behind) >= 0) continue;
                    AddQuad(leaf.bound, a, side);
                    ++leaf.numSurfs;
                }
        }
    }

    void AddQuad(const tAABB& box, int axis, int side)
    {
        const float d = side ? box.max[axis] : box.min[axis];
        tSurfaceBsp surf{};
        surf.plane = Plane(axis, d, side != 0); // facing back into the leaf
        surf.flags = 0;
        surf.bound = box;
        surf.bound.min[axis] = surf.bound.max[axis] = d;
        surf.drawOrder = -1;
        surf.numVerts = 4;
        surf.numIndices = 6;
        surf.decalHead = -1;
        surf.shader = -1;
        surf.lightmapTexture = -1;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float corners[4][2] = {{box.min[u], box.min[v]},
                                     {box.max[u], box.min[v]},
                                     {box.max[u], box.max[v]},
                                     {box.min[u], box.max[v]}};
        m_level->surfVertStarts.push_back(static_cast<int32_t>(m_level->surfVerts.size()));
        m_level->surfIndexStarts.push_back(static_cast<int32_t>(m_level->surfIndices.size()));
        for (const auto& c : corners)
        {
            tVXBsp vertex{};
            vertex.pos[axis] = d;
            vertex.pos[u] = c[0];
            vertex.pos[v] = c[1];
            vertex.nor[axis] = side ? -1.0f : 1.0f;
            vertex.u = c[0] / 64.0f;
            vertex.v = c[1] / 64.0f;
            vertex.u2 = vertex.v2 = 0.5f; // one flat lightmap texel
            m_level->surfVerts.push_back(vertex);
        }
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            m_level->surfIndices.push_back(index);
        m_level->numTriangles += 2;
        m_level->surfs.push_back(surf);
        m_level->surfInfos.push_back(tBspSurfInfo{0, 0, {0, 0}, {-1, 0, 0, 0}});
    }

    static bool Inside(const tAABB& inner, const tAABB& outer)
    {
        for (int a = 0; a < 3; ++a)
            if (inner.min[a] < outer.min[a] || inner.max[a] > outer.max[a]) return false;
        return true;
    }

    void ApplyShaders()
    {
        for (const tShaderBox& box : m_desc.shaders)
        {
            size_t ref = 0;
            while (ref < m_level->shaders.size() && box.name != m_level->shaders[ref].name)
                ++ref;
            if (ref == m_level->shaders.size())
            {
                tBspShaderRef added{};
                std::snprintf(added.name, sizeof(added.name), "%s", box.name.c_str());
                added.index = -1;
                m_level->shaders.push_back(added);
            }
            for (size_t s = 0; s < m_level->surfs.size(); ++s)
                if (Inside(m_level->surfs[s].bound, box.bound))
                {
                    m_level->surfInfos[s].bspShader = static_cast<int16_t>(ref);
                    m_level->surfs[s].flags |= box.surfFlags;
                }
        }
    }

    // Surface s on page s % pages, the page stretched over the surface's two widest axes.
    void MakeLightmaps()
    {
        const int pages = m_desc.lightmapPages, size = m_desc.lightmapSize;
        if (pages <= 0 && !m_desc.lights.any) return;
        std::vector<uint8_t> body;
        const int32_t placements = pages > 0 ? static_cast<int32_t>(m_level->surfs.size()) : 0;
        const int32_t header[6] = {placements, std::max(pages, 0), size, size, 0, 0};
        for (int32_t value : header)
            Put(body, value);
        for (size_t s = 0; s < size_t(placements); ++s)
        {
            const tAABB& b = m_level->surfs[s].bound;
            int thin = 0;
            for (int a = 1; a < 3; ++a)
                if (b.max[a] - b.min[a] < b.max[thin] - b.min[thin]) thin = a;
            tBspLightmapRect rect{};
            rect.page = static_cast<int32_t>(s % size_t(pages));
            rect.u = rect.v = static_cast<float>(s % 7) / 8.0f;
            rect.origin = b.min;
            const int u = (thin + 1) % 3, v = (thin + 2) % 3;
            rect.sAxis[u] = 1.0f / (b.max[u] - b.min[u]);
            rect.tAxis[v] = 1.0f / (b.max[v] - b.min[v]);
            Put(body, rect);
            m_level->surfInfos[s].lightmap.placement = static_cast<int32_t>(s);
        }
        for (int page = 0; page < pages; ++page)
            for (int v = 0; v < size; ++v)
                for (int u = 0; u < size; ++u)
                    Put(body, LightmapTexel(page, u, v));
        tLightBlockDesc lights = m_desc.lights;
        PairLightSurfaces(*m_level, lights);
        const std::vector<uint8_t> block = lights.any ? WriteLightBlock(lights) : std::vector<uint8_t>{};
        Put(body, static_cast<int32_t>(block.size()));
        body.insert(body.end(), block.begin(), block.end());
        m_level->keptChunks.emplace_back(CHUNK_LIGHT, std::move(body));
    }

    int DefIndex(const std::string& name) const
    {
        for (size_t d = 0; d < m_level->modelDefs.size(); ++d)
            if (name == m_level->modelDefs[d].name) return static_cast<int>(d);
        return -1;
    }

    void MakeBillboards()
    {
        if (m_desc.billboards.empty()) return;
        std::vector<uint8_t> body;
        Put(body, static_cast<int32_t>(m_desc.billboards.size()));
        for (const tBillboardKind& kind : m_desc.billboards)
        {
            tBspBillboard record{};
            record.def = DefIndex(kind.def);
            record.numInstances = static_cast<int16_t>(kind.instances);
            Put(body, record);
        }
        char header[40] = {};
        std::snprintf(header, sizeof(header), "%s", BILLBOARD_SHADER);
        body.insert(body.end(), header, header + sizeof(header));
        m_level->keptChunks.emplace_back(CHUNK_BILLBOARDS, std::move(body));
    }

    static tBspProjective Projective(const std::string& texture)
    {
        tBspProjective projective{};
        std::snprintf(projective.texture, sizeof(projective.texture), "%s", texture.c_str());
        projective.customTexture = -1;
        projective.matrix = i4x4;
        return projective;
    }

    void MakeProjectives()
    {
        if (!m_desc.ground.empty())
        {
            std::vector<uint8_t> body;
            Put(body, Projective(m_desc.ground));
            m_level->keptChunks.emplace_back(CHUNK_PROJECTIVE, std::move(body));
        }
        if (m_desc.projectives.empty()) return;
        std::vector<uint8_t> body;
        Put(body, static_cast<int32_t>(m_desc.projectives.size()));
        for (const std::string& texture : m_desc.projectives)
            Put(body, Projective(texture));
        Put(body, tVect3{1.0f, 0.0f, 0.0f});
        Put(body, tVect3{0.0f, 0.0f, 1.0f});
        for (const tBox& box : m_desc.boxes)
            if (box.kind == tBox::STATIC)
                Put(body,
                    tBspModelProjective{0.25f, 0.5f, 2.0f, 4.0f, 0, static_cast<int16_t>(box.projective)});
        m_level->keptChunks.emplace_back(CHUNK_MODELPROJECTIVES, std::move(body));
    }

    // Two leaves that share a face of positive area are joined by a portal on it.
    void MakePortals()
    {
        std::vector<tBspLeaf>& leafs = m_level->leafs;
        std::vector<std::vector<uint16_t>> lists(leafs.size());
        m_neighbours.assign(leafs.size(), {});
        for (size_t i = 0; i < leafs.size(); ++i)
            for (size_t j = i + 1; j < leafs.size(); ++j)
            {
                const tAABB& a = leafs[i].bound;
                const tAABB& b = leafs[j].bound;
                const int touching = SharedFaceAxis(a, b);
                if (touching < 0) continue;
                const uint16_t index = static_cast<uint16_t>(m_level->portalLeaves.size());
                m_level->portalLeaves.push_back({{static_cast<uint16_t>(i), static_cast<uint16_t>(j)}});
                AddPortalPolygon(a, b, touching);
                lists[i].push_back(index);
                lists[j].push_back(index);
                m_neighbours[i].push_back(static_cast<int>(j));
                m_neighbours[j].push_back(static_cast<int>(i));
            }
        for (size_t i = 0; i < leafs.size(); ++i)
        {
            leafs[i].numPortals = static_cast<uint16_t>(lists[i].size());
            m_level->leafListStarts.push_back(static_cast<int32_t>(m_level->leafLists.size()));
            m_level->leafLists.insert(m_level->leafLists.end(), lists[i].begin(), lists[i].end());
            tBspLeafHull hull{6, 0};
            m_level->leafHulls.push_back(hull);
            for (int k = 0; k < 3; ++k)
            {
                m_level->leafHullLists.push_back(
                    static_cast<uint16_t>(Plane(k, leafs[i].bound.max[k], false)));
                m_level->leafHullLists.push_back(
                    static_cast<uint16_t>(Plane(k, leafs[i].bound.min[k], true)));
            }
        }
    }

    // Each invisible box becomes a six-plane invisible brush; per leaf, the ones it overlaps.
    std::vector<std::vector<uint16_t>> MakeInvisibleBrushes()
    {
        std::vector<std::vector<uint16_t>> lists(m_level->leafs.size());
        for (const tBox& box : m_desc.boxes)
        {
            if (box.kind != tBox::INVISIBLE) continue;
            const uint16_t index = static_cast<uint16_t>(m_level->invBrushes.size());
            tBspInvBrush brush{box.flags, 6, 0, 0, -1, box.bound};
            m_level->invBrushPlaneStarts.push_back(static_cast<int32_t>(m_level->invBrushPlanes.size()));
            for (int a = 0; a < 3; ++a)
            {
                m_level->invBrushPlanes.push_back(Plane(a, box.bound.max[a], false));
                m_level->invBrushPlanes.push_back(Plane(a, box.bound.min[a], true));
            }
            m_level->invBrushes.push_back(brush);
            ListInOverlappedLeafs(box.bound, index, lists);
        }
        return lists;
    }

    void ListInOverlappedLeafs(const tAABB& bound, uint16_t index,
                               std::vector<std::vector<uint16_t>>& lists) const
    {
        for (size_t i = 0; i < m_level->leafs.size(); ++i)
            if (m_level->leafs[i].bound.Touch(bound)) lists[i].push_back(index);
    }

    static constexpr int TUBE_POINTS = 17; // a closed ring: the last point repeats the first
    static constexpr int TUBE_ROWS = 4;

    // Each tube box becomes an upright bezier tube (rings along +y, faces out) with a cap at each
    // end; per leaf, the tubes it overlaps.
    std::vector<std::vector<uint16_t>> MakeTubes()
    {
        std::vector<std::vector<uint16_t>> lists(m_level->leafs.size());
        std::vector<uint8_t> rowTables, points, grids;
        for (const tBox& box : m_desc.boxes)
        {
            if (!box.IsPatch()) continue;
            const int w = box.kind == tBox::TUBE ? TUBE_POINTS : box.points;
            std::vector<std::vector<tVect3>> rings(TUBE_ROWS + 1);
            const tVect3 centre = Centre(box.bound);
            const float radius =
                0.5f * std::min(box.bound.max.x - box.bound.min.x, box.bound.max.z - box.bound.min.z);
            for (int r = 0; r <= TUBE_ROWS; ++r)
                for (int k = 0; k < w; ++k)
                {
                    const float angle = PatchAngle(box, k);
                    const float y =
                        box.bound.min.y + (box.bound.max.y - box.bound.min.y) * float(r) / TUBE_ROWS;
                    rings[r].push_back(
                        {centre.x + radius * std::cos(angle), y, centre.z - radius * std::sin(angle)});
                }
            const uint16_t index = static_cast<uint16_t>(m_level->beziers.size());
            tBezierPath patch{};
            patch.numSurfs = TUBE_ROWS;
            patch.pointsPerRow = static_cast<uint16_t>(w);
            patch.firstSurf = static_cast<int32_t>(m_level->surfs.size());
            patch.flags = box.flags;
            patch.numRows = TUBE_ROWS;
            patch.bound.Init();
            for (int r = 0; r < TUBE_ROWS; ++r)
            {
                const int32_t surface = AddPatchSurface({&rings[r], &rings[r + 1]}, patch.bound);
                Put(rowTables, surface);
                Put(rowTables, int32_t{0});
            }
            patch.capCentres[0] = {centre.x, box.bound.min.y, centre.z};
            patch.capCentres[1] = {centre.x, box.bound.max.y, centre.z};
            patch.firstCapSurf = AddPatchSurface({&rings[0]}, patch.bound);
            patch.secondCapSurf = AddPatchSurface({&rings[TUBE_ROWS]}, patch.bound);
            patch.firstCapPresent = patch.secondCapPresent = 1;
            for (int c = 0; c < 2; ++c)
            {
                const int row = c ? TUBE_ROWS : 0;
                PutTubeAttributes(points, c ? 1.0f : -1.0f, 0.0f, 0, row);
                for (int k = 0; k < w; ++k)
                    PutTubeAttributes(points, c ? 1.0f : -1.0f, 0.0f, k, row);
            }
            for (int r = 0; r < TUBE_ROWS; ++r)
                for (int k = 0; k < w; ++k)
                {
                    PutTubeAttributes(points, 0.0f, PatchAngle(box, k), k, r);
                    PutTubeAttributes(points, 0.0f, PatchAngle(box, k), k, r + 1);
                }
            for (const std::vector<tVect3>& ring : rings)
                for (const tVect3& p : ring)
                    Put(grids, p);
            m_level->beziers.push_back(patch);
            ListInOverlappedLeafs(patch.bound, index, lists);
        }
        m_level->bezierTail = rowTables;
        m_level->bezierTail.insert(m_level->bezierTail.end(), points.begin(), points.end());
        m_level->bezierTail.insert(m_level->bezierTail.end(), grids.begin(), grids.end());
        return lists;
    }

    // A tube closes its ring (the last point repeats the first); an arc sweeps half of it.
    static float PatchAngle(const tBox& box, int k)
    {
        if (box.kind == tBox::TUBE)
            return 6.28318531f * float(k % (TUBE_POINTS - 1)) / float(TUBE_POINTS - 1);
        return 3.14159265f * float(k) / float(box.points - 1);
    }

    // The packed attributes of point column of ring row (column 0 also for a cap centre): a normal
    // in signed bytes (straight up or down for caps, else out of the patch at angle), texture
    // coordinates in 1/1024 and lightmap coordinates in 1/65535.
    static void PutTubeAttributes(std::vector<uint8_t>& out, float capSign, float angle, int column, int row)
    {
        const tVect3 normal =
            capSign != 0.0f ? tVect3(0.0f, capSign, 0.0f) : tVect3(std::cos(angle), 0.0f, -std::sin(angle));
        for (int a = 0; a < 3; ++a)
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(normal[a] * 127.0f))));
        out.push_back(0);
        for (uint16_t value :
             {uint16_t(column * 64), uint16_t(row * 256), uint16_t(column * 4000), uint16_t(row * 16384)})
            Put(out, value);
    }

    // A surface whose geometry the level makes at run time; its bound is its points' box grown by
    // 0.5, and the patch bound takes it in.
    int32_t AddPatchSurface(std::initializer_list<const std::vector<tVect3>*> rings, tAABB& patchBound)
    {
        tSurfaceBsp surf{};
        surf.bound.Init();
        for (const std::vector<tVect3>* ring : rings)
            for (const tVect3& p : *ring)
                surf.bound.Add(p);
        surf.bound.Inflate(0.5f);
        patchBound.Add(surf.bound.min);
        patchBound.Add(surf.bound.max);
        surf.drawOrder = -1;
        surf.decalHead = -1;
        surf.shader = -1;
        surf.lightmapTexture = -1;
        m_level->surfVertStarts.push_back(static_cast<int32_t>(m_level->surfVerts.size()));
        m_level->surfIndexStarts.push_back(static_cast<int32_t>(m_level->surfIndices.size()));
        m_level->surfs.push_back(surf);
        m_level->surfInfos.push_back(tBspSurfInfo{0, 0, {0, 0}, {-1, 0, 0, 0}});
        return static_cast<int32_t>(m_level->surfs.size() - 1);
    }

    // One definition per name, one instance per static box and water surface; no model
    // visibility rows.
    std::vector<std::vector<uint16_t>> MakeStaticModels()
    {
        std::vector<std::vector<uint16_t>> lists(m_level->leafs.size());
        for (const tBox& box : m_desc.boxes)
            if (box.kind == tBox::STATIC) AddStaticModel(box.bound, box.name, box.flags, box.billboard, lists);
        for (const tWaterSurface& surface : m_desc.waterSurfaces)
            AddStaticModel(SurfaceBound(surface), surface.skin, 0, 0, lists);
        m_level->numModels = m_level->numNonPvsModels = static_cast<int32_t>(m_level->models.size());
        return lists;
    }

    // The surface as a model's box: the pool's top, a hundredth thick.
    static tAABB SurfaceBound(const tWaterSurface& surface)
    {
        tAABB bound = surface.pool;
        bound.min.y = surface.pool.max.y;
        bound.max.y = surface.pool.max.y + 0.01f;
        return bound;
    }

    // An instance placed at its box's floor centre, listed in the leaves its box touches.
    void AddStaticModel(const tAABB& bound, const std::string& name, int32_t flags, int billboard,
                        std::vector<std::vector<uint16_t>>& lists)
    {
        size_t def = 0;
        while (def < m_level->modelDefs.size() && name != m_level->modelDefs[def].name)
            ++def;
        if (def == m_level->modelDefs.size())
        {
            tBspModelDef& added = m_level->modelDefs.emplace_back();
            added = tBspModelDef{};
            std::snprintf(added.name, sizeof(added.name), "%s", name.c_str());
            added.treeType = -1;
        }
        tBspModel model{};
        model.def = static_cast<uint8_t>(def);
        model.bush = -1;
        model.flags = flags;
        model.billboard = static_cast<uint8_t>(billboard);
        model.bound = bound;
        model.colourHigh = 255;
        tBspModelXform xform{};
        xform.pos = Centre(bound);
        xform.pos.y = bound.min.y;
        xform.scale = 1.0f;
        xform.row0 = {1.0f, 0.0f, 0.0f};
        xform.row1 = {0.0f, 1.0f, 0.0f};
        xform.row2 = {0.0f, 0.0f, 1.0f};
        for (size_t i = 0; i < m_level->leafs.size(); ++i)
            if (m_level->leafs[i].bound.Touch(bound))
                lists[i].push_back(static_cast<uint16_t>(m_level->models.size()));
        m_level->models.push_back(model);
        m_level->modelXforms.push_back(xform);
    }

    // The reflection pass from above the water skips what lies wholly below its height (leaf flag
    // 0x10, model flag 0x800), from below what lies wholly above it (0x20, 0x1000).
    void MarkReflectionSides()
    {
        if (m_desc.waterSurfaces.empty()) return;
        const float height = m_desc.waterSurfaces[0].pool.max.y;
        m_level->waterReflectionHeight = height;
        for (tBspLeaf& leaf : m_level->leafs)
        {
            if (leaf.bound.max.y <= height) leaf.flags |= LEAF_BELOW_WATER;
            if (leaf.bound.min.y >= height) leaf.flags |= LEAF_ABOVE_WATER;
        }
        const size_t surfaces = m_level->models.size() - m_desc.waterSurfaces.size();
        for (size_t m = 0; m < surfaces; ++m)
        {
            tBspModel& model = m_level->models[m];
            if (model.bound.max.y <= height) model.flags |= MODEL_BELOW_WATER;
            if (model.bound.min.y >= height) model.flags |= MODEL_ABOVE_WATER;
        }
    }

    // Each leaf's lists after its portals: bezier patches, static models, invisible brushes.
    void MakeLeafLists()
    {
        const std::vector<std::vector<uint16_t>> beziers = MakeTubes(), models = MakeStaticModels(),
                                                 invBrushes = MakeInvisibleBrushes();
        std::vector<tBspLeaf>& leafs = m_level->leafs;
        std::vector<uint16_t> merged;
        for (size_t i = 0; i < leafs.size(); ++i)
        {
            const auto first = m_level->leafLists.begin() + m_level->leafListStarts[i];
            m_level->leafListStarts[i] = static_cast<int32_t>(merged.size());
            merged.insert(merged.end(), first, first + leafs[i].numPortals);
            merged.insert(merged.end(), beziers[i].begin(), beziers[i].end());
            merged.insert(merged.end(), models[i].begin(), models[i].end());
            merged.insert(merged.end(), invBrushes[i].begin(), invBrushes[i].end());
            leafs[i].numBeziers = static_cast<uint16_t>(beziers[i].size());
            leafs[i].numModels = static_cast<uint16_t>(models[i].size());
            leafs[i].numInvBrushes = static_cast<uint16_t>(invBrushes[i].size());
        }
        m_level->leafLists = std::move(merged);
    }

    void AddPortalPolygon(const tAABB& a, const tAABB& b, int axis)
    {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float d = a.max[axis] == b.min[axis] ? a.max[axis] : a.min[axis];
        const float u0 = std::max(a.min[u], b.min[u]), u1 = std::min(a.max[u], b.max[u]);
        const float v0 = std::max(a.min[v], b.min[v]), v1 = std::min(a.max[v], b.max[v]);
        tBspPortal portal{};
        portal.numPoints = 4;
        for (const auto& [pu, pv] :
             {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}})
        {
            tVect3 p{0.0f, 0.0f, 0.0f};
            p[axis] = d;
            p[u] = pu;
            p[v] = pv;
            m_level->portalPoints.push_back(p);
        }
        portal.vectors[0] = {0.0f, 0.0f, 0.0f};
        portal.vectors[0][axis] = d;
        portal.vectors[0][u] = (u0 + u1) * 0.5f;
        portal.vectors[0][v] = (v0 + v1) * 0.5f;
        portal.vectors[1] = {0.0f, 0.0f, 0.0f};
        portal.vectors[1][axis] = 1.0f;
        m_level->portals.push_back(portal);
    }

    bool ClearLine(const tVect3& from, const tVect3& to) const
    {
        const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
        const int steps = 1 + static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz) / 0.25f);
        for (int s = 0; s <= steps; ++s)
        {
            const float t = static_cast<float>(s) / static_cast<float>(steps);
            if (BoxAt({from.x + dx * t, from.y + dy * t, from.z + dz * t}) < 0) return false;
        }
        return true;
    }

    static std::vector<tVect3> SamplePoints(const tAABB& b)
    {
        const tVect3 c = Centre(b);
        std::vector<tVect3> points{c};
        for (int k = 0; k < 8; ++k)
        {
            tVect3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = c[a] + ((k >> a) & 1 ? 0.9f : -0.9f) * (b.max[a] - b.min[a]) * 0.5f;
            points.push_back(p);
        }
        return points;
    }

    static constexpr int FAST_VIS_PORTALS = 12;

    void MakeVisibility()
    {
        const size_t n = m_level->leafs.size(), bytes = (n + 7) / 8;
        std::vector<uint8_t> rows(n * bytes, 0);
        if (m_fastVis)
            FloodRows(rows, bytes);
        else
            SampleRows(rows, bytes);
        for (size_t i = 0; i < n; ++i)
        {
            m_level->vis.rowStarts.push_back(static_cast<int32_t>(m_level->vis.packed.size()));
            PackVisRLE(rows.data() + i * bytes, bytes, m_level->vis.packed);
        }
    }

    void FloodRows(std::vector<uint8_t>& rows, size_t bytes) const
    {
        const size_t n = m_level->leafs.size();
        std::vector<int> depth(n, -1);
        for (size_t s = 0; s < n; ++s)
        {
            std::vector<int> reached{static_cast<int>(s)};
            depth[s] = 0;
            for (size_t k = 0; k < reached.size(); ++k)
            {
                const int at = reached[k];
                rows[s * bytes + at / 8] |= static_cast<uint8_t>(1 << (at & 7));
                if (depth[at] == FAST_VIS_PORTALS) continue;
                for (int next : m_neighbours[at])
                    if (depth[next] < 0)
                    {
                        depth[next] = depth[at] + 1;
                        reached.push_back(next);
                    }
            }
            for (int at : reached)
                depth[at] = -1;
        }
    }

    // Leaves joined through portals see each other when a sampled line between them stays open.
    void SampleRows(std::vector<uint8_t>& rows, size_t bytes) const
    {
        const std::vector<tBspLeaf>& leafs = m_level->leafs;
        const size_t n = leafs.size();
        std::vector<int> component(n, -1);
        for (size_t s = 0; s < n; ++s)
        {
            if (component[s] >= 0) continue;
            std::vector<int> stack{static_cast<int>(s)};
            component[s] = static_cast<int>(s);
            while (!stack.empty())
            {
                const int at = stack.back();
                stack.pop_back();
                for (int next : m_neighbours[at])
                    if (component[next] < 0)
                    {
                        component[next] = static_cast<int>(s);
                        stack.push_back(next);
                    }
            }
        }
        std::vector<std::vector<tVect3>> samples(n);
        for (size_t i = 0; i < n; ++i)
            samples[i] = SamplePoints(leafs[i].bound);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i; j < n; ++j)
            {
                if (component[i] != component[j] || !Sees(samples[i], samples[j], i == j)) continue;
                rows[i * bytes + j / 8] |= static_cast<uint8_t>(1 << (j & 7));
                rows[j * bytes + i / 8] |= static_cast<uint8_t>(1 << (i & 7));
            }
    }

    bool Sees(const std::vector<tVect3>& a, const std::vector<tVect3>& b, bool same) const
    {
        if (same) return true;
        for (const tVect3& p : a)
            for (const tVect3& q : b)
                if (ClearLine(p, q)) return true;
        return false;
    }

    void MakeZones()
    {
        const std::vector<tBspLeaf>& leafs = m_level->leafs;
        for (size_t i = 0; i < leafs.size(); ++i)
        {
            const uint16_t zone = leafs[i].zone;
            while (m_level->zones.size() <= zone)
            {
                tBspZone empty{};
                empty.firstLeaf = static_cast<uint16_t>(i);
                empty.bound.Init();
                m_level->zones.push_back(empty);
            }
            tBspZone& z = m_level->zones[zone];
            ++z.numLeafs;
            z.bound.Add(leafs[i].bound.min);
            z.bound.Add(leafs[i].bound.max);
        }
    }

    const tDescription& m_desc;
    tBspLevel* m_level = nullptr;
    std::set<float> m_cuts[3];
    std::map<std::tuple<int, float, bool>, int> m_planes;
    std::vector<tAABB> m_solids;
    std::vector<std::vector<int>> m_neighbours;
    bool m_fastVis = false;
};

// The skin of each water surface, in the folder under the file name of its model name.
inline bool WriteWaterSurfaceSkins(const tDescription& description, const std::filesystem::path& folder)
{
    for (const tWaterSurface& surface : description.waterSurfaces)
    {
        const float halfX = (surface.pool.max.x - surface.pool.min.x) * 0.5f;
        const float halfZ = (surface.pool.max.z - surface.pool.min.z) * 0.5f;
        const std::filesystem::path file = folder / std::filesystem::path(surface.skin).filename();
        if (!WriteWaterSurfaceSkin(file.string(), halfX, halfZ, surface.shader)) return false;
    }
    return true;
}

// Builds the level and writes path and its portal file, and the skins of its water surfaces
// beside them. 1 on success.
inline int WriteLevel(const tDescription& description, const char* path, bool fastVis = false)
{
    cBspTree tree;
    cLevelBuilder builder(description);
    builder.SetFastVis(fastVis);
    builder.Build(tree.EditLevel());
    if (description.hasTerrain)
    {
        std::unique_ptr<cTerrain> terrain = BuildTerrain(description.terrain);
        if (!terrain) return 0;
        tree.SetTerrain(std::move(terrain));
        if (description.hasGrass &&
            !AttachGrass(description.grass, tree, std::filesystem::path(path).parent_path().string()))
            return 0;
    }
    if (!WriteWaterSurfaceSkins(description, std::filesystem::path(path).parent_path())) return 0;
    const int wasCompiler = cBspTree::inCompiler;
    cBspTree::inCompiler = 1;
    const int saved = tree.Save(path, SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
    cBspTree::inCompiler = wasCompiler;
    return saved;
}
} // namespace mapbuilder
