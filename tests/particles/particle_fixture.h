// Shared pieces of the particle solver tests: a solver whose step phases can be run, the world
// gravity set for one test, and streams as byte vectors.
#pragma once

#include "quorblet/byte_stream.h"
#include "quorblet/phys_base.h"
#include "quorblet/phys_man.h"
#include "quorblet/phys_world_params.h"
#include "support/math_expect.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace particle_test
{
constexpr float kStep = 0.01f;

// A solver stepped the way the physics bridge steps it (without collision models).
class StepSolver : public cPhysMan
{
public:
    using cPhysMan::ApplyConstraints;
    using cPhysMan::ComputeConstraints;
    using cPhysMan::ComputeForces;
    using cPhysMan::CountActors;
    using cPhysMan::Integrate;
    using cPhysMan::SolveCollisions;

    void Step(float dt = kStep)
    {
        CountActors();
        ComputeForces();
        ComputeConstraints();
        Integrate(dt);
        ApplyConstraints();
        SolveCollisions();
    }
};

// Object physics' gravity for the lifetime of the scope.
class GravityScope
{
public:
    explicit GravityScope(float gravity) : m_saved(world.gravity) { world.gravity = gravity; }
    ~GravityScope() { world.gravity = m_saved; }
    GravityScope(const GravityScope&) = delete;
    GravityScope& operator=(const GravityScope&) = delete;

private:
    float m_saved;
};

inline std::vector<uint8_t> Bytes(cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

// What a solver writes.
inline std::vector<uint8_t> Saved(cPhysMan& solver)
{
    cByteStream stream;
    solver.Save(stream);
    return Bytes(stream);
}

// A reader over exactly these bytes, so that reading past them shows.
class Reader
{
public:
    explicit Reader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        m_stream.SetBuf(m_bytes.data(), static_cast<int>(m_bytes.size()), -1);
    }
    cByteStream& Stream() { return m_stream; }

private:
    std::vector<uint8_t> m_bytes;
    cByteStream m_stream;
};

inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
inline void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Same bits, so that -0 and 0 differ and NaNs compare.
inline bool SameBits(const tVect3& a, const tVect3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace particle_test
