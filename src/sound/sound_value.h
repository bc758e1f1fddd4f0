// Value objects of sound samples: a number made from an input (nothing, the time since the
// source started, or one of the source's two parameters). Each sample has two for its gain and
// two for its pitch; the voice multiplies them every frame.
#pragma once

#include <vector>

class cSoundEngine;

// Inputs of a value.
enum eSoundValueInput
{
    FP_NONE = 0,
    FP_TIME = 1,
    FP_PARAM1 = 2,
    FP_PARAM2 = 3,
    FP_RANDOM = 4, // a random value; its Get is not used
};

// The walk of one voice through a random value.
struct tSoundRandomState
{
    float nextChange = 0.0f; // engine seconds
    float speed = 0.0f;      // units per second
    float value = 1.0f;
};

class cSoundValue
{
public:
    explicit cSoundValue(int input) : m_nInput(input) {}
    virtual ~cSoundValue() = default;
    virtual float Get(float input) const { return 0.0f; }
    int GetInput() const { return m_nInput; }
    // Constants answer without the virtual call: every voice reads its values every frame.
    bool IsConstant() const { return m_bConstant; }
    float ConstantValue() const { return m_fConstant; }

protected:
    void MakeConstant(float value)
    {
        m_bConstant = true;
        m_fConstant = value;
    }

private:
    int m_nInput;
    bool m_bConstant = false;
    float m_fConstant = 0.0f;
};

class cSoundValueConst final : public cSoundValue
{
public:
    explicit cSoundValueConst(float value) : cSoundValue(FP_NONE) { MakeConstant(value); }
    float Get(float) const override { return ConstantValue(); }
    void SetValue(float value) { MakeConstant(value); }
};

// Keys (x, y) in rising x, read with linear interpolation and held at both ends.
class cSoundValueKey final : public cSoundValue
{
public:
    explicit cSoundValueKey(int input) : cSoundValue(input) {}
    float Get(float x) const override;
    void Alloc(int count);
    void AddKey(float x, float y);

private:
    std::vector<float> m_x;
    std::vector<float> m_y;
};

// Holds still one time in five, otherwise walks at a random speed and turns back at its bounds;
// the walk lives in the voice's state.
class cSoundValueRandom final : public cSoundValue
{
public:
    cSoundValueRandom() : cSoundValue(FP_RANDOM) {}
    void Init(float minimum, float maximum, float shortestHold, float longestHold, float greatestSpeed);
    float Evaluate(tSoundRandomState& state, cSoundEngine& engine) const;
    static tSoundRandomState NewState() { return {}; }

private:
    float m_fMin = 0.0f;
    float m_fMax = 0.0f;
    float m_fHoldMin = 0.0f;
    float m_fHoldMax = 0.0f;
    float m_fSpeedMax = 0.0f;
};
