// cRSDGeometry: stream data with bones: geometry flags, a name and a bounding box per bone, and
// the versioned stream-data block that every geometry class writes into model files ahead of its
// own payload. The back ends' geometry classes derive from it. A device (`render`) should exist
// before the first geometry is made: the constructor sizes the pipeline parameter block.
#pragma once

#include "quorblet/box.h"
#include "quorblet/list.h"
#include "quorblet/matrix.h"
#include "quorblet/render_rect.h"
#include "quorblet/rsd.h"

#include <cstdint>

class cModelFileLoad;
class cModelFileSave;
class cDataItemNode;
class cBoneSkeleton;

// Bits of the geometry flags.
enum
{
    RSD_GEOMETRY_INDEXED = 1,  // indexed triangles present
    RSD_GEOMETRY_POSITION = 2, // positions
    RSD_GEOMETRY_NORMAL = 4,   // normals
    RSD_GEOMETRY_TEXCOORD = 8, // texture coordinates
    RSD_GEOMETRY_COLOR = 16,   // vertex colours
    RSD_GEOMETRY_WEIGHTS = 32, // blend weights (skinned)
};

class cRSDGeometry : public cRSD
{
    QB_RSD_CLASS(cRSDGeometry, "RSDGeometry")

public:
    // The block's version: high byte major, low byte minor ("1.0").
    static constexpr uint16_t VERSION = 0x0100;
    // Half the thickness given to a bone bound that is flat on an axis.
    static constexpr float FLAT_BOUND_MARGIN = 0.001f;

    using cRSD::GetPrecacheSize;
    using cRSD::Load;
    using cRSD::Precache;
    using cRSD::Save;
    static const char* GetDefaultShaderName() { return nullptr; }

    ~cRSDGeometry() override;

    // --- virtual operations added to cRSD's, in slot order ---
    // Hand the geometry to the pipeline of the shader (by index): the matrix arrays (indexed by
    // bone) and the bone mask (bone i in bit i % 32 of word i / 32) go into the first three
    // words of the device's pipeline parameter block. Nothing is drawn when the shader has no
    // pipeline, or, for the shadow forms, when its pipeline draws no geometry.
    virtual void Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const;
    virtual void DrawInShadowMap(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const;
    virtual void DrawShadowed(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask, int light,
                              m4x4& projection, float strength) const;
    // Reads the stream-data block; 0, with a message and nothing changed, when the version
    // differs or the block is truncated or inconsistent.
    virtual int Load(cModelFileLoad* file);
    // 1 with the first crossing point and its normal when the segment hits the geometry.
    virtual int RayHit(const tVect3& /*start*/, const tVect3& /*end*/, tVect3& /*hit*/, tVect3& /*normal*/,
                       m4x4** /*matrices*/, m4x4** /*offsets*/, const unsigned* /*mask*/)
    {
        return 0;
    }
    // 1 when no triangle lies across the segment.
    virtual int Point2Point(const tVect3& /*from*/, const tVect3& /*to*/, m4x4** /*matrices*/,
                            m4x4** /*offsets*/, const unsigned* /*mask*/)
    {
        return 0;
    }
    // The decal companion of this geometry (made through rsdManager); null when it has none.
    virtual cRSDGeometry* CreateRSDGeometryDecal(int /*decalShader*/, int /*maxTriangles*/)
    {
        return nullptr;
    }
    // 1 when triangles of this geometry inside the box were added to the decal.
    virtual int AddDecal(const tAABB& /*box*/, const m4x4& /*decalMatrix*/, const tRenderRect<float>& /*uv*/,
                         m4x4** /*matrices*/, m4x4** /*offsets*/, const unsigned* /*mask*/)
    {
        return 0;
    }
    // Builds the geometry from a model data item; the base builds nothing.
    virtual int Instance(cDataItemNode*, cBoneSkeleton*) { return 0; }
    // Writes the block in the byte order being written; returns the bytes written.
    virtual unsigned Save(cModelFileSave* file) const;
    virtual void SetMipMapBias(float bias) { m_fMipMapBias = bias; }
    virtual uint16_t GetVersion() const { return VERSION; }
    // The reset data a const geometry reports and writes; none in this class. A class that
    // overrides one form of these names brings the other in with a using-declaration.
    virtual unsigned GetPrecacheSize() const { return 0; }
    virtual void Precache(unsigned char*) const {}

    uint16_t GetGeometryFlags() const { return m_nFlags; }
    void SetGeometryFlags(uint16_t flags) { m_nFlags = flags; }
    uint16_t GetNumBones() const { return static_cast<uint16_t>(m_bones.count); }
    // Null outside 0 .. GetNumBones() - 1.
    const char* GetBoneName(int bone) const;
    const tAABB* GetBoneBound(int bone) const;
    float GetMipMapBias() const { return m_fMipMapBias; }

protected:
    cRSDGeometry();

    // Replaces the bones by copies of these names and bounds; a flat bound gets thickness.
    void SetBones(int count, const char* const* names, const tAABB* bounds);
    // Appends the name unless the list holds it already; "Bip" added to a non-empty list goes to
    // position 0 and the name that was there moves to the end.
    void Add2BoneList(const char* name, cList<const char*>& list) const;
    // Position of the first equal name; -1 when none.
    int GetBoneIndex(const char* name, const cList<const char*>& list) const;
    // The string form of the older stand-alone stream-data files: a length byte that counts the
    // terminating zero, then the characters and the zero. SaveString returns the bytes written
    // (a string of more than 254 characters is reported and cut there); LoadStringA replaces
    // text by a heap copy and returns 1, or 0 with a message when the file ends inside it.
    unsigned SaveString(FILE* file, const char* text) const;
    int LoadStringA(cFile* file, char*& text);
    // Logs "Stream Class: '<name>' <reason>" and returns 0.
    int Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    enum class eDrawKind
    {
        NORMAL,
        SHADOW_MAP,
        SHADOWED
    };
    struct tShadow
    {
        int light;
        m4x4* projection;
        float strength;
    };

    // The three draws: parameter block, pairing check and the pipeline's entry.
    void DrawWith(eDrawKind kind, int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask,
                  const tShadow& shadow) const;

    // The bone arrays, owned; freed together.
    struct tBones
    {
        int count = 0;
        char** names = nullptr;
        tAABB* bounds = nullptr;
        void Free();
    };

    // Reads count, names and bounds into bones; 0 with a message when the block is bad.
    int ReadBones(cModelFileLoad* file, tBones& bones);

    uint16_t m_nFlags = 0;
    tBones m_bones;
    float m_fMipMapBias = 0.0f;
};
