// Reader of the brush models: the shader table, the model records, then every part, face, outline,
// point normal and mesh of all models back to back. Parts without faces, faces under three points
// and shader indices outside the table are refused, so the models built from them need no checks.
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_map_io.h"

#include <algorithm>

namespace
{
// Sizes of the records as they lie in the file. Every offset passed to At and CopyAt below counts
// from the start of one such record, so a size and its offsets must change together.
constexpr size_t MODEL_BYTES = 136, PART_BYTES = 96, FACE_BYTES = 92, MESH_BYTES = 16;
// Caps one count field, such as the parts of a single model or the points of a single face, not
// the total over all records.
constexpr int32_t MAX_ITEMS = 65536;

// Copies the value out because a record inside a byte buffer need not be aligned for T, so casting
// the pointer would be undefined behaviour. There is no bounds check here: offset plus sizeof(T)
// must stay within the record.
template <class T> T At(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

template <class T, size_t N> void CopyAt(const uint8_t* record, size_t offset, T (&out)[N])
{
    // The destination array sets how many bytes are taken, so changing the length or element type
    // of such a member also changes what is read from the record.
    std::memcpy(out, record + offset, sizeof(out));
}

// Reads count fixed-size records; false (reader failed) when they do not fit.
bool ReadRecords(cChunkReader& in, std::vector<uint8_t>& out, size_t count, size_t bytes, const char* what)
{
    return in.ReadArray(out, count * bytes, what);
}

// Whether what the counts announce fits the rest of the body, checked before anything is sized by
// them.
bool Fits(cChunkReader& in, size_t bytes, const char* what)
{
    // Callers come here after consuming their own record block, so Left() covers only what follows
    // it. Equality passes, as the announced data may end exactly with the body.
    if (bytes <= in.Left()) return true;
    in.Fail(std::string("truncated ") + what);
    return false;
}

// Goes over the records twice: the first pass only validates and adds up the counts, the second
// fills the models. No model is sized before the whole announcement is known to fit.
bool ReadModelRecords(cChunkReader& in, int32_t count, std::vector<tBspBrushModel>& models)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecords(in, bytes, size_t(count), MODEL_BYTES, "brush models")) return false;
    size_t announced = 0;
    for (size_t m = 0; m < size_t(count); ++m)
    {
        const int32_t parts = At<int32_t>(bytes.data() + m * MODEL_BYTES, 12);
        const int32_t meshes = At<int32_t>(bytes.data() + m * MODEL_BYTES, 20);
        // Negative counts have to go before the casts to size_t below, which would turn them into
        // huge sizes.
        if (parts < 0 || meshes < 0 || parts > MAX_ITEMS || meshes > MAX_ITEMS)
        {
            in.Fail("bad part or mesh count of a brush model");
            return false;
        }
        // A model with 2 parts and 1 mesh announces 2 * 96 + 16 = 208 bytes. This is a lower
        // bound, since faces and vertices come on top and are checked later.
        announced += size_t(parts) * PART_BYTES + size_t(meshes) * MESH_BYTES;
    }
    if (!Fits(in, announced, "brush-model parts and meshes")) return false;
    models.resize(size_t(count));
    for (size_t m = 0; m < models.size(); ++m)
    {
        const uint8_t* record = bytes.data() + m * MODEL_BYTES;
        tBspBrushModel& model = models[m];
        const int32_t parts = At<int32_t>(record, 12), meshes = At<int32_t>(record, 20);
        std::memcpy(model.name, record, sizeof(model.name));
        // The file may fill the whole field without a terminator, so the last byte is given up for
        // one.
        model.name[sizeof(model.name) - 1] = '\0';
        model.flags = At<int32_t>(record, 8);
        model.origin = At<tVect3>(record, 28);
        model.rotation = At<m3x3>(record, 40);
        model.bound = At<tAABB>(record, 76);
        CopyAt(record, 100, model.boxAxes);
        // Only sized here. ReadBrushModels takes pointers to these elements, and ReadParts and
        // ReadMeshes fill them through those pointers.
        model.parts.resize(size_t(parts));
        model.meshes.resize(size_t(meshes));
    }
    return true;
}

// Expects one pointer per part of all models in file order, because record p is matched to
// parts[p] by position alone.
bool ReadParts(cChunkReader& in, std::vector<tModelBrush*>& parts)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecords(in, bytes, parts.size(), PART_BYTES, "brush-model parts")) return false;
    size_t announced = 0;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const int32_t sides = At<int32_t>(bytes.data() + p * PART_BYTES, 0);
        if (sides < 1 || sides > MAX_ITEMS)
        {
            in.Fail("brush-model part without faces");
            return false;
        }
        announced += size_t(sides) * FACE_BYTES;
    }
    if (!Fits(in, announced, "brush-model faces")) return false;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const uint8_t* record = bytes.data() + p * PART_BYTES;
        tModelBrush& part = *parts[p];
        const int32_t sides = At<int32_t>(record, 0);
        part.flags = At<int32_t>(record, 8);
        part.centre = At<tVect3>(record, 12);
        CopyAt(record, 24, part.axes);
        CopyAt(record, 60, part.extents);
        part.bound = At<tAABB>(record, 72);
        // Gives the faces their final place in memory, which is why the caller can collect face
        // pointers only after this function has succeeded.
        part.sides.resize(size_t(sides));
    }
    return true;
}

bool ReadFaces(cChunkReader& in, std::vector<tModelSide*>& faces, int32_t numShaders)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecords(in, bytes, faces.size(), FACE_BYTES, "brush-model faces")) return false;
    size_t announced = 0;
    for (size_t f = 0; f < faces.size(); ++f)
        announced += size_t(std::max(0, At<int32_t>(bytes.data() + f * FACE_BYTES, 24))) * 2 * sizeof(tVect3);
    if (!Fits(in, announced, "face points and normals")) return false;
    for (size_t f = 0; f < faces.size(); ++f)
    {
        const uint8_t* record = bytes.data() + f * FACE_BYTES;
        tModelSide& face = *faces[f];
        const int32_t points = At<int32_t>(record, 24);
        face.shader = At<int32_t>(record, 20);
        if (points < 3 || points > MAX_ITEMS)
        {
            in.Fail("brush-model face under three points");
            return false;
        }
        if (face.shader < 0 || face.shader >= numShaders)
        {
            in.Fail("shader of a brush-model face out of range");
            return false;
        }
        face.plane = At<_tPlane>(record, 0);
        // Must follow the copy above, which overwrites the whole plane.
        face.plane.SetOct();
        CopyAt(record, 36, face.texVecs);
        face.points.resize(size_t(points));
        face.normals.resize(size_t(points));
    }
    // The points of all faces come first, then the normals of all faces, so the two loops can't be
    // merged. Faces with 3 and 4 points give 7 points followed by 7 normals.
    for (tModelSide* face : faces)
        if (!in.ReadArray(face->points, face->points.size(), "face points")) return false;
    for (tModelSide* face : faces)
        if (!in.ReadArray(face->normals, face->normals.size(), "face normals")) return false;
    return true;
}

// Unlike parts and faces, meshes have no combined size check up front: each one's vertices and
// indices are read in turn, directly after one another, and ReadArray reports those that do not
// fit.
bool ReadMeshes(cChunkReader& in, std::vector<tBrushModelMesh*>& meshes, int32_t numShaders)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecords(in, bytes, meshes.size(), MESH_BYTES, "brush-model meshes")) return false;
    for (size_t k = 0; k < meshes.size(); ++k)
    {
        const uint8_t* record = bytes.data() + k * MESH_BYTES;
        tBrushModelMesh& mesh = *meshes[k];
        mesh.shader = At<int16_t>(record, 0);
        mesh.kind = At<int16_t>(record, 2);
        if (mesh.shader < 0 || mesh.shader >= numShaders)
        {
            in.Fail("shader of a brush-model mesh");
            return false;
        }
        const int vertexBytes = BrushMeshVertexBytes(mesh.kind);
        // A kind with no vertex size takes no bytes from the stream, and its mesh keeps only
        // shader and kind. The shader check above still applies to it.
        if (!vertexBytes) continue;
        // Both counts are unsigned 16-bit values, so they can't be negative and need no cap of
        // their own.
        mesh.vertexCount = At<uint16_t>(record, 4);
        if (!in.ReadArray(mesh.vertices, size_t(mesh.vertexCount) * size_t(vertexBytes), "mesh vertices") ||
            !in.ReadArray(mesh.indices, At<uint16_t>(record, 6), "mesh indices"))
            return false;
        for (uint16_t index : mesh.indices)
            if (index >= mesh.vertexCount)
            {
                in.Fail("vertex index of a brush-model mesh");
                return false;
            }
    }
    return true;
}
} // namespace

// Works strictly in stream order, each step sizing what the next one fills. Errors are left in the
// reader and nothing is returned, so after a failure the level may be partly filled and the caller
// has to look at the reader.
void ReadBrushModels(cChunkReader& in, tBspLevel& level)
{
    int32_t numModels = 0;
    if (!in.ReadCounted(level.brushModelShaders, "brush-model shader")) return;
    for (tBspShaderRef& shader : level.brushModelShaders)
    {
        shader.name[sizeof(shader.name) - 1] = '\0';
        // Whatever index the file holds is dropped.
        shader.index = -1;
    }
    // Taken once the table is complete; faces and meshes are checked against it.
    const int32_t numShaders = static_cast<int32_t>(level.brushModelShaders.size());
    if (!in.ReadCount(numModels, MODEL_BYTES, "brush model") ||
        !ReadModelRecords(in, numModels, level.brushModels))
        return;
    // Flat lists over all models, matching the back-to-back order of the file. They point into the
    // models' own vectors, so brushModels, parts and meshes must not be resized while these are in
    // use.
    std::vector<tModelBrush*> parts;
    std::vector<tBrushModelMesh*> meshes;
    for (tBspBrushModel& model : level.brushModels)
    {
        for (tModelBrush& part : model.parts)
            parts.push_back(&part);
        for (tBrushModelMesh& mesh : model.meshes)
            meshes.push_back(&mesh);
    }
    if (!ReadParts(in, parts)) return;
    std::vector<tModelSide*> faces;
    for (tModelBrush* part : parts)
        for (tModelSide& face : part->sides)
            faces.push_back(&face);
    // The meshes lie behind the face data, so they can be found only if all faces were read.
    // Nothing follows them, so the result is not needed.
    if (ReadFaces(in, faces, numShaders)) ReadMeshes(in, meshes, numShaders);
}
