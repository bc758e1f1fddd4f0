// The pass estimates of the three packings.
#include "render/dx/pipelines/terrain_packing.h"

namespace terrain_packing
{
int CeilDiv(int a, int b)
{
    return (b + a - 1) / b;
}

// Passes for `count` layer pairs with `pairsPerPass` in each; impossible when none fit.
int PairPasses(int count, int pairsPerPass)
{
    return pairsPerPass == 0 ? TERRAIN_IMPOSSIBLE_PASSES : CeilDiv(count, pairsPerPass);
}

int Add(int estimate, int passes)
{
    if (estimate == TERRAIN_IMPOSSIBLE_PASSES || passes == TERRAIN_IMPOSSIBLE_PASSES)
        return TERRAIN_IMPOSSIBLE_PASSES;
    return estimate + passes;
}

// Packings 0 and 1: caustic passes keep `causticFree` stages free; the stages left over in the last
// caustic pass take normal pairs; normal passes keep `normalFree` stages free. Packing 1 adds the
// colour-map pass and the fog pass.
int SharedEstimate(int stages, int normal, int caustic, int causticFree, int normalFree, int extraPasses)
{
    int estimate = 0, leftover = 0;
    if (caustic > 0)
    {
        const int perPass = (stages - causticFree) / 2;
        estimate = PairPasses(caustic, perPass);
        const int rest = perPass ? caustic % perPass : 0;
        leftover = rest ? stages - 2 * rest - causticFree : 0;
    }
    const int remaining = normal - leftover / 2;
    if (remaining > 0)
    {
        const int passes = PairPasses(remaining, (stages - normalFree) / 2);
        estimate = Add(estimate, passes == TERRAIN_IMPOSSIBLE_PASSES ? passes : passes + extraPasses);
    }
    return estimate;
}

int SeparateEstimate(int stages, int normal, int caustic, int fog)
{
    int estimate = 0;
    if (caustic > 0) estimate = Add(PairPasses(caustic, stages / 2), 1);
    if (normal > 0) estimate = Add(estimate, Add(PairPasses(normal, stages / 2), 1 + fog));
    return estimate;
}
} // namespace terrain_packing

tTerrainPacking ChooseTerrainPacking(int stages, int normalLayers, int causticLayers, bool fog)
{
    using namespace terrain_packing;
    const int fogPass = fog ? 1 : 0;
    tTerrainPacking result{0,
                           {SharedEstimate(stages, normalLayers, causticLayers, 2, 1, 0),
                            SharedEstimate(stages, normalLayers, causticLayers, 1, 0, 1 + fogPass),
                            SeparateEstimate(stages, normalLayers, causticLayers, fogPass)}};
    if (result.estimate[1] < result.estimate[0]) result.packing = 1;
    if (result.estimate[2] < result.estimate[result.packing]) result.packing = 2;
    return result;
}
