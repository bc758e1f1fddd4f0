// cSky: the level's sky, a box of six faces centred on the camera, built from the map's 404-byte
// sky record and drawn before the level geometry with fog off. Each face is a grid of quads with its
// own shader; a shader of the layered-sky pipeline draws through that pipeline's stream data,
// any other from a pair of render buffers. Faces whose shader does not load are left out.
#pragma once

#include "quorblet/box.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class cRSDGeometry;

constexpr size_t SKY_RECORD_SIZE = 404;

enum eSkyFace : int
{
    SKY_FACE_POS_X = 0,
    SKY_FACE_TOP = 1,
    SKY_FACE_POS_Z = 2,
    SKY_FACE_NEG_X = 3,
    SKY_FACE_BOTTOM = 4,
    SKY_FACE_NEG_Z = 5,
    SKY_FACES = 6,
};

constexpr int SKY_NAME_SIZE = 64;

// The sky record as the map stores it (little-endian).
struct tSkySetup
{
    char faceShader[SKY_FACES][SKY_NAME_SIZE] = {};
    int32_t reserved = 0; // kept, not read
    int32_t halfSky = 0;  // side faces cover only their upper half
    int32_t stretchV = 0; // with halfSky: the side faces' v doubled
    int32_t noBottom = 0; // face 4 not built
    float heightScale = 1.0f;
};
static_assert(sizeof(tSkySetup) == SKY_RECORD_SIZE);

// A built face vertex: position, cloud u and v, u and v.
struct tSkyVertex
{
    tVect3 pos;
    float cloudU, cloudV;
    float u, v;
};
static_assert(sizeof(tSkyVertex) == 28);

// One face: its shader (owned, one reference) and the bound of its positions around the camera.
class cSkyFace
{
public:
    explicit cSkyFace(int shader);
    virtual ~cSkyFace();
    cSkyFace(const cSkyFace&) = delete;
    cSkyFace& operator=(const cSkyFace&) = delete;

    // 1 when the face can draw these vertices and indices (copied or handed to the device).
    virtual int Create(const tSkyVertex* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount) = 0;
    virtual void Draw(int dayTime, float fogFactor, float stormFactor) const = 0;

    int GetShader() const { return m_shader; }
    const tAABB& GetBound() const { return m_bound; }

protected:
    void SetBound(const tSkyVertex* vertices, int vertexCount);

private:
    int m_shader;
    tAABB m_bound;
};

class cSky
{
public:
    cSky() = default;
    virtual ~cSky();
    cSky(const cSky&) = delete;
    cSky& operator=(const cSky&) = delete;

    // From the map's raw record; 0 when it is shorter than a record. Names are cut at 63 bytes.
    virtual int Init(const uint8_t* record, size_t size);
    void Init(const tSkySetup& setup);
    // Builds one face from a shader name (an empty name or a shader that does not load: no face).
    void InitFace(int face, const char* name);
    // The shader of a face; -1 when the face does not exist.
    virtual int GetSkyBoxShader(int face) const;
    // Fog off, the faces not wholly behind the camera or outside its side planes drawn, fog back.
    virtual void Draw();

    // Whether a face's bound, moved to the camera, is drawn for this camera (planes as the render
    // core keeps them: outside is normal . p > d).
    static bool FaceVisible(const tAABB& bound, const tVect3& camPos, const tVect3& viewDir,
                            const _tPlane* cameraPlanes);

    static void SetMode(int mode);
    static int GetMode();
    void SetDayTime(int time) { m_dayTime = time; }
    int GetDayTime() const { return m_dayTime; }
    void SetFogFactor(float f) { m_fogFactor = f; }
    float GetFogFactor() const { return m_fogFactor; }
    void SetStormFactor(float f) { m_stormFactor = f; }
    float GetStormFactor() const { return m_stormFactor; }
    const tSkySetup& GetSetup() const { return m_setup; }
    const cSkyFace* GetFace(int face) const;

    // The grid of one face, before it goes to the device (exposed for the tests and the builder).
    static int BuildFace(int face, const tSkySetup& setup, tSkyVertex* vertices, uint16_t* indices,
                         int& indexCount);
    static constexpr int MAX_FACE_VERTICES = 81;
    static constexpr int MAX_FACE_INDICES = 384;

private:
    tSkySetup m_setup;
    int m_dayTime = 0;
    float m_fogFactor = 0.0f;
    float m_stormFactor = 0.0f;
    std::unique_ptr<cSkyFace> m_faces[SKY_FACES];
};
