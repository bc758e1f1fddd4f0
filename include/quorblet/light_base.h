// cBaseLight and cBaseStaticLight: what every light of the light engine has (position, colour,
// range, on state, appearance) and what a light placed in the level adds: the world surfaces
// whose lightmap mask bit it switches. Records are little-endian; angles are degrees.
#pragma once

#include "quorblet/render_color.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cBspTree;
struct tRenderLight;

// Light types of the light block and of the engine (the renderer's directional is 2, not 3).
enum eLightType
{
    LIGHT_POINT_RADIAL = 0,
    LIGHT_POINT_SPOT = 1,
    LIGHT_DIRECTIONAL = 3,
};

class cBaseLight
{
public:
    static constexpr int BASE_RECORD_SIZE = 48;

    cBaseLight() = default;
    virtual ~cBaseLight() = default;
    cBaseLight(const cBaseLight&) = delete;
    cBaseLight& operator=(const cBaseLight&) = delete;

    // Reads the record from at most size bytes; 0 (nothing kept) when it does not fit.
    virtual int Load(const unsigned char* record, int size);
    // Writes GetSize bytes; the reserved word at 44 is left as it is.
    virtual void Save(unsigned char* out) const;
    virtual int GetSize() const { return BASE_RECORD_SIZE; }
    // Debug drawing, at most once per frame number.
    virtual void Draw(int /*frame*/) {}
    // The light as one directional light at point: direction, colour and strength (0 when it
    // does not reach the point).
    virtual float GetDirectional(tVect3& /*point*/, tVect3& /*direction*/, tColor& /*colour*/)
    {
        return 0.0f;
    }
    virtual void GetLight(tRenderLight& /*out*/) const {}
    // 0 at full strength, 1 at none.
    virtual float GetAttenuationSq(const tVect3& /*point*/) const { return 0.0f; }

    void SetAppearance(int appearance, float start)
    {
        m_nAppearance = appearance;
        m_fAppearanceStart = start;
    }

    tVect3 m_vPosition{0.0f, 0.0f, 0.0f};
    tColor m_color{0.0f, 1.0f, 1.0f, 1.0f};
    float m_fRange = 500.0f;
    int m_nType = LIGHT_POINT_RADIAL;
    int m_nStyle = 0;
    int m_nOn = 1;
    int m_nAppearance = 0;
    float m_fAppearanceStart = 0.0f;
    int m_nInitialAppearance = 0;
    int m_nLastDrawnFrame = -1;
    int m_nChosen = 0; // set while the light is a candidate of a renderer light choice

protected:
    // 1 the first time a frame number comes.
    bool NewFrame(int frame);
};

class cBaseStaticLight : public cBaseLight
{
public:
    static constexpr int STATIC_RECORD_SIZE = 52;

    // One lightmap mask bit the light switches: the surface's index in the world and the bit.
    struct tSurfacePair
    {
        int32_t surface;
        int32_t bit;
    };

    int Load(const unsigned char* record, int size) override;
    void Save(unsigned char* out) const override;
    int GetSize() const override { return STATIC_RECORD_SIZE + 8 * GetSurfaceCount() + TailSize(); }

    // Set the on flag; a style-1 light also sets or clears its bit in each surface's mask. Pairs
    // that name no surface of the world or no bit 0..7 are left alone.
    virtual void TurnOn();
    virtual void TurnOff();
    virtual void Toggle();
    virtual int IsOn() const { return m_nOn; }

    void SetMap(cBspTree* world) { m_pWorld = world; }
    int GetSurfaceCount() const { return static_cast<int>(m_surfaces.size()); }
    const std::vector<tSurfacePair>& GetSurfaces() const { return m_surfaces; }
    // 1 when the pair names a surface of the bound world and a mask bit.
    bool PairValid(const tSurfacePair& pair) const;

protected:
    // The size of the record's tail after the surface pairs.
    virtual int TailSize() const { return 0; }
    virtual void LoadTail(const unsigned char* /*tail*/) {}
    virtual void SaveTail(unsigned char* /*tail*/) const {}

private:
    void Switch(bool on);

    std::vector<tSurfacePair> m_surfaces;
    cBspTree* m_pWorld = nullptr;
};

// The packed colour of the debug drawing and the ambient word: a, r, g, b bytes from 0..1.
uint32_t PackLightColor(const tColor& colour);
