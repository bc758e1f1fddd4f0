// Fuzzes the "PhysManager" stream reader: counts, kinds, link references, force counts and
// nested compounds. A stream that loads is stepped and saved again.
#include "quorblet/byte_stream.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_man.h"
#include "quorblet/phys_mov.h"
#include "quorblet/phys_world_params.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Runs one whole frame of the solver in a fixed order: forces and constraints are computed from
// the current state, Integrate advances it by 0.01, and only then are constraints applied and
// collisions solved. Seeds and fuzzed streams share this step.
class SteppedSolver : public cPhysMan
{
public:
    void Step()
    {
        CountActors();
        ComputeForces();
        ComputeConstraints();
        Integrate(0.01f);
        ApplyConstraints();
        SolveCollisions();
    }
};

// A solver with every model and link kind; `variant` adds pending forces and nesting.
std::string Seed(int variant)
{
    SteppedSolver solver;
    // These four fill model indices 0 to 3, which the links below rely on; the compound is added
    // after them.
    for (uint32_t kind : {1u, 5u, 13u, 5u})
        solver.AddModel(kind);
    auto* compound = static_cast<cPhysComplex*>(CreatePhysBase(variant ? 34u : 2u));
    compound->AddModel(5u);
    compound->AddModel(5u);
    // The compound numbers its models and links itself, so this link joins its own two children
    // and not models of the solver.
    compound->GetLink(compound->AddLink(8u))->SetModels(compound->GetModel(0), compound->GetModel(1));
    compound->SetReprModelIdx(1);
    solver.AddModel(compound);
    for (uint32_t kind : {1u, 2u, 4u, 8u, 16u, 32u})
    {
        cPhysBaseLink* link = solver.GetLink(solver.AddLink(kind));
        // The first index is 1 for kind 1, 2 for kind 2 and 0 for 4 to 32. It is never 3, so no
        // link joins a model to itself.
        link->SetModels(solver.GetModel(kind % 4), solver.GetModel(3));
    }
    // Link 2 is the third one added, of kind 4. The cast depends on the order of the kinds in the
    // loop above.
    static_cast<cPhysLinkPlane*>(solver.GetLink(2))
        ->SetPlaneModels(solver.GetModel(0), solver.GetModel(1), solver.GetModel(2));
    for (int n = 0; n < variant; ++n)
        solver.Step();
    cByteStream stream;
    solver.Save(stream);
    return test::SeedOfStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the seeds are made, since variants above 0 are stepped before they are saved.
    world.gravity = -9.81f;
    test::WriteFuzzSeeds(test::SeedVariants(3, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::cFuzzByteStream input(data, size);
    cByteStream& stream = input.Stream();
    SteppedSolver solver;
    if (!solver.Load(stream)) return 0;
    for (int n = 0; n < 3; ++n)
        solver.Step();
    cByteStream again;
    solver.Save(again);
    return 0;
}
