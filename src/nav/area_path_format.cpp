// Writing the "PathGen 3.2" chunk body, field by field and little-endian: one writer for the
// finder's Save, the map builder and the tests.
#include "quorblet/area_path_finder.h"

namespace
{
// Builds the chunk body in memory as one byte vector and returns it. WriteAreaPathData appends the
// signature, header, areas, links, byte array, jump links and cell blocks through cByteWriter,
// each list behind its 32-bit count. The order has to match ReadData field for field, because the
// format carries no tags.
class cByteWriter
{
public:
    // Copies the value's bytes as they lie in memory, so the output is little-endian on a
    // little-endian host. T should be a plain number: a struct would bring its padding along.
    template <class T> void Put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void Counted(const std::vector<uint8_t>& block)
    {
        Put(static_cast<int32_t>(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> bytes;
};
} // namespace

std::vector<uint8_t> WriteAreaPathData(const tAreaPathData& data)
{
    cByteWriter out;
    const char signature[12] = "PathGen 3.2";
    out.bytes.insert(out.bytes.end(), signature, signature + sizeof(signature));
    for (const uint32_t value : data.attrib.value)
        out.Put(value);
    for (const tVect3* v : {&data.min, &data.max})
    {
        out.Put(v->x);
        out.Put(v->y);
        out.Put(v->z);
    }
    out.Put(data.cellSize);
    for (const int32_t value : {data.areaSize, data.layers, data.xCells, data.zCells})
        out.Put(value);
    out.Put(static_cast<int32_t>(data.areas.size()));
    for (const tPathArea& a : data.areas)
    {
        out.Put(a.firstLink);
        for (const uint16_t v : {a.linkCount, a.fill, a.low, a.high, a.block, a.spare})
            out.Put(v);
    }
    out.Put(static_cast<int32_t>(data.links.size()));
    for (const tAreaLink& l : data.links)
    {
        out.Put(l.cell);
        out.Put(l.directions);
        out.Put(l.layer);
    }
    out.Counted(data.bytes);
    out.Put(static_cast<int32_t>(data.jumpLinks.size()));
    for (const tJumpLink& l : data.jumpLinks)
        for (const int32_t v : {l.from, l.to, l.kind})
            out.Put(v);
    const size_t blockBytes = static_cast<size_t>(data.areaSize) * static_cast<size_t>(data.areaSize);
    // The count is in blocks, not bytes: 768 bytes at area size 16 make 3. A zero area size writes
    // 0 instead of dividing by it.
    out.Put(static_cast<int32_t>(blockBytes ? data.cellBlocks.size() / blockBytes : 0));
    out.bytes.insert(out.bytes.end(), data.cellBlocks.begin(), data.cellBlocks.end());
    return out.bytes;
}
