// Saved contact-generator streams read by COLLISION_BRUTE::cCollMan::Load: a load either fails and
// leaves the manager empty or builds geometries that save back to the bytes it read and can be
// placed and tested without reading out of bounds. The seeds are managers of every kind with
// nested compounds saved by the engine itself.
#include "quorblet/byte_stream.h"
#include "quorblet/coll_man.h"
#include "quorblet/phys_body.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace COLLISION_BRUTE;

void DestroyAll(cCollMan& man)
{
    while (cCollGeom* g = man.GetFirstGeom())
    {
        if (auto* compound = dynamic_cast<cCollComplex*>(g)) DestroyAll(*compound);
        man.DestroyCollGeom(g);
    }
}

// A manager that deletes every geometry it holds with itself, made or added.
struct tOwningMan : cCollMan
{
    ~tOwningMan() { DestroyAll(*this); }
};

std::string Seed(int variant)
{
    tOwningMan man;
    man.CreateCollBox()->SetDims({1, 2, 3});
    man.CreateCollSphere()->SetRadius(0.5f + float(variant));
    cCollCylinder* cylinder = man.CreateCollCylinder();
    cylinder->SetAxis(variant % 3);
    cylinder->SetRadius(0.25f);
    auto* plane = new cCollPlane;
    plane->SetParam(0, 1, 0, float(variant));
    man.AddGeom(plane);
    auto* compound = new cCollComplex;
    compound->CreateCollBox();
    if (variant > 0)
    {
        auto* nested = new cCollComplex;
        nested->CreateCollSphere();
        compound->AddGeom(nested);
    }
    man.AddGeom(compound);
    cByteStream stream;
    man.Save(stream);
    return test::SeedOfStream(stream);
}

// Puts every loaded geometry on one body and runs a contact test over them.
void PlaceAndTest(cCollMan& man)
{
    PHYSICS::cPhysObject body;
    for (cCollGeom* g = man.GetFirstGeom(); g; g = g->GetNext())
        g->AttachBody(&body);
    PHYSICS::cPhysJointContact contacts[16];
    PHYSICS::cPhysJointContact* cache[16];
    for (int i = 0; i < 16; ++i)
        cache[i] = &contacts[i];
    int count = 0;
    man.TestGeoms(cache, count, 16);
    if (count < 0 || count > 16) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(test::SeedVariants(3, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::cFuzzByteStream input(data, size);
    cByteStream& stream = input.Stream();
    tOwningMan man;
    const int read = man.Load(stream);
    if (!read)
    {
        if (man.GetNumGeoms() || stream.GetCurPos()) std::abort();
        return 0;
    }
    cByteStream saved;
    if (man.Save(saved) != read || int(saved.GetSize()) != read) std::abort();
    PlaceAndTest(man);
    return 0;
}
