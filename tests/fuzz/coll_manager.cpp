// Saved "CollManager" streams read by cCollManager::Load: a load either fails and leaves the
// manager empty and the stream where it was, or builds models that save again and test against
// a small level without reading out of bounds. The seeds are managers of every kind with nested
// compounds saved by the engine itself.
#include "quorblet/coll_manager.h"
#include "contacts/level_double.h"
#include "quorblet/byte_stream.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string Seed(int variant)
{
    cCollManager man;
    for (int kind : {4, 16, 64, 128})
        man.AddModel(kind);
    auto* compound = new cCMComplex;
    compound->AddModel(4);
    if (variant > 0)
    {
        auto* nested = new cCMComplex;
        nested->AddModel(64);
        compound->AddModel(nested);
    }
    man.AddModel(compound);
    man.GetModel(0)->SetDimension({0.1f * float(variant + 1), 0.2f, 0.3f});
    cByteStream stream;
    man.Save(stream);
    return test::SeedOfStream(stream);
}

// Gives every model (members too) the level and a short move, then tests them.
void PlaceAndTest(cCollManager& man, contact_test::cHandLevel& level)
{
    for (int i = 0; i < man.GetModelCount(); ++i)
    {
        cCollModel* model = man.GetModel(unsigned(i));
        model->SetBsp(&level);
        model->SetPos({0, 0.5f, 0});
        model->SetPos({0, -0.05f, 0});
        if (auto* compound = dynamic_cast<cCMComplex*>(model)) PlaceAndTest(*compound, level);
    }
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
    cCollManager man;
    if (!man.Load(stream))
    {
        if (man.GetModelCount() || stream.GetCurPos()) std::abort();
        return 0;
    }
    cByteStream saved;
    man.Save(saved);
    if (saved.GetSize() != stream.GetPos()) std::abort();
    contact_test::cHandLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    level.AddBoxBrush({2, -1, -1}, {3, 1, 1});
    PlaceAndTest(man, level);
    man.Update();
    return 0;
}
