// The compiled shader's objects made from description records: blends and their fog colours,
// colour generators, animated texture frames, texture and vertex deformations.
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"

#include <gtest/gtest.h>

namespace
{
using F = cShaderInterfaceFunction;

// Every shader object releases its functions through the published manager.
class ShaderDescription : public ::testing::Test
{
protected:
    // The manager must be published before a test body creates its first shader object. Each test
    // gets a new fixture and so an empty manager, which is why a function count of zero at the end
    // proves that nothing leaked.
    ShaderDescription() { cShader::SetFunctionManager(&manager); }
    // This body runs before the manager member is destroyed, so the static pointer never outlives
    // it. A test must therefore destroy its own objects before it returns.
    ~ShaderDescription() override { cShader::SetFunctionManager(nullptr); }

    // The caller owns the result and ends it with its Destroy method. The function list is taken
    // by value and moved into the description.
    cShaderTextureDeformation* Deformation(int kind, std::vector<F> functions)
    {
        return cShaderTextureDeformation::Create({kind, std::move(functions)});
    }

    cShaderFunctionManager manager;
};

// Goes from operation to factor pair and back, so changing one lookup without the other breaks the
// loop.
TEST_F(ShaderDescription, FactorPairsAndOperationsMapBothWays)
{
    for (int op = SHADER_REPLACE; op <= SHADER_DSTALPHABLEND; ++op)
    {
        if (op == SHADER_ENVBUMP || op == SHADER_LUMENVBUMP) continue;
        int src = -1, dst = -1;
        ASSERT_TRUE(cShaderBlend::GetFactors(op, src, dst));
        EXPECT_EQ(cShaderBlend::GetOperation(src, dst), op) << op;
    }
    // Modulation has two spellings, this pair and (ZERO, SRCCOLOR) from the table in the next
    // test. GetFactors can return just one of them, so the loop above cannot cover both.
    EXPECT_EQ(cShaderBlend::GetOperation(SHADER_DESTCOLOR, SHADER_ZERO), SHADER_MODULATE);
    EXPECT_EQ(cShaderBlend::GetOperation(SHADER_SRCALPHA, SHADER_ONE), SHADER_NO_OPERATION);
    // The negate bit is part of the factor. ONE with ONE is addition, but with both negated the
    // pair must not be taken for it.
    EXPECT_EQ(cShaderBlend::GetOperation(SHADER_ONE | SHADER_NEGATE, SHADER_ONE | SHADER_NEGATE),
              SHADER_NO_OPERATION);
    int src = 0, dst = 0;
    EXPECT_FALSE(cShaderBlend::GetFactors(SHADER_NO_OPERATION, src, dst));
}

TEST_F(ShaderDescription, BlendsDecideTheirFogColour)
{
    struct tCase
    {
        int src, dst;
        unsigned kind;
        unsigned fog;
        _tRenderOperation operation;
    };
    // Fog has to fade a surface to the colour that leaves the frame unchanged: black when adding,
    // white when multiplying, and mid-grey for the detail blend, where source and frame are
    // multiplied twice over (2 * 0.5 = 1). The last row shows that an alpha test stops ONE, ONE
    // from being reported as SHADER_ADD, though its fog stays black.
    const tCase cases[] = {
        {SHADER_ONE, SHADER_ONE, SHADER_BLEND, 0x000000, SHADER_ADD},
        {SHADER_ZERO, SHADER_SRCCOLOR, SHADER_BLEND, 0xFFFFFF, SHADER_MODULATE},
        {SHADER_DESTCOLOR, SHADER_SRCCOLOR, SHADER_BLEND, 0x807F80, SHADER_DETAILOP},
        {SHADER_SRCALPHA, SHADER_INVSRCALPHA, SHADER_BLEND, 255, SHADER_ALPHABLEND},
        {SHADER_SRCALPHA, SHADER_ONE, SHADER_BLEND, 255, SHADER_NO_OPERATION},
        {SHADER_DESTALPHA, SHADER_ONE, SHADER_BLEND, 0x000000, SHADER_NO_OPERATION},
        {SHADER_ONE, SHADER_ONE, SHADER_BLEND | SHADER_ALPHATEST, 0x000000, SHADER_NO_OPERATION},
    };
    for (const tCase& c : cases)
    {
        cShaderBlend* blend = cShaderBlend::Create();
        // The constant 2.0 is the alpha reference. It is stored as a function object even in the
        // rows without an alpha test.
        blend->SetInterfaceBlend({c.kind, c.src, c.dst, F::Constant(2.0f)});
        EXPECT_EQ(blend->GetFogColor(), c.fog) << c.src << "," << c.dst;
        EXPECT_EQ(blend->GetOperation(), c.operation) << c.src << "," << c.dst;
        ASSERT_NE(blend->GetAlphaCompare(), nullptr);
        EXPECT_EQ(blend->GetAlphaCompare()->GetValue(), 2.0f);
        // Destroy takes the pointer by reference and clears it, which the next line relies on.
        cShaderBlend::Destroy(blend);
        EXPECT_EQ(blend, nullptr);
    }
    EXPECT_EQ(manager.GetNumFunctions(), 0); // every alpha reference was released
    // The first argument is the colour handed back when the blend doesn't call for one of its own,
    // as with SHADER_ALPHABLEND below, which returns the 7. This lookup gives 0 for SRCALPHA, ONE,
    // while the blend object in the table reports 255, so the two are not interchangeable.
    EXPECT_EQ(cShaderBlend::GetFogColor(7, SHADER_SRCALPHA, SHADER_ONE), 0u);
    EXPECT_EQ(cShaderBlend::GetFogColor(7, SHADER_DESTCOLOR | SHADER_NEGATE, SHADER_ZERO), 0xFFFFFFu);
    EXPECT_EQ(cShaderBlend::GetFogColor(7, SHADER_DSTALPHABLEND_ADD), 0u);
    EXPECT_EQ(cShaderBlend::GetFogColor(7, SHADER_ALPHABLEND), 7u);
}

TEST_F(ShaderDescription, IncompleteFunctionsAreNeverMade)
{
    // Two arguments are too few for SIN; the colour generator test below passes four and gets a
    // function. The next two lines cover an unknown name and a matrix function with one nested
    // function.
    EXPECT_EQ((F{"SIN", {0, 1}, {}}).CreateFunction(), nullptr);
    EXPECT_EQ((F{"NOSUCH", {0, 1}, {}}).CreateFunction(), nullptr);
    EXPECT_EQ((F{"MATRIXTRANSLATE", {}, {F::Constant(1)}}).CreateFunction(), nullptr);
    cShaderBlend* blend = cShaderBlend::Create();
    // A blend accepts a description whose alpha function can't be made and is left with a null
    // alpha reference, so readers of GetAlphaCompare must allow for null.
    blend->SetInterfaceBlend({SHADER_ALPHATEST, SHADER_ONE, SHADER_ZERO, F{"SIN", {}, {}}});
    EXPECT_EQ(blend->GetAlphaCompare(), nullptr);
    cShaderBlend::Destroy(blend);
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

// When the channels hold nothing but constants, the generator keeps plain numbers and creates no
// function objects. Channels 1 and 3 are left unset here and don't prevent that.
TEST_F(ShaderDescription, ConstantDiffuseBecomesUserValues)
{
    cShaderInterfaceColorGen constant;
    constant.kind = SHADER_VERTEX_COLOR;
    constant.functions[0] = F::Constant(0.25f);
    constant.functions[2] = F::Constant(0.5f);
    cShaderColorGen* gen = cShaderColorGen::Create();
    gen->SetInterfaceColorGen(constant);
    EXPECT_EQ(gen->GetUserDiffuseState(), 1);
    EXPECT_EQ(gen->GetDiffuseValue(0), 0.25f);
    EXPECT_EQ(gen->GetDiffuseValue(2), 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gen->GetDiffuse(i), nullptr);

    cShaderInterfaceColorGen animated = constant;
    // One animated channel switches the whole generator over: the user state drops to 0 and all
    // four channels get function objects, including the constant one and the two unset ones.
    animated.functions[2] = F{"SIN", {0, 1, 0, 1}, {}};
    gen->SetInterfaceColorGen(animated);
    EXPECT_EQ(gen->GetUserDiffuseState(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(gen->GetDiffuse(i), nullptr) << i;
    EXPECT_NE(gen->GetShininess(), nullptr);
    cShaderColorGen::Destroy(gen);
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderDescription, AnimatedFramesStayInsideTheList)
{
    cShaderTexture* texture = cShaderTexture::Create();
    for (int i = 0; i < 4; ++i)
        texture->AddTexture(TEXTURE_NONE_INDEX - 4 + i); // placeholders no manager holds
    // The index is a fraction of the list, so with four frames 0.99 * 4 = 3.96 gives frame 3. A
    // negative index counts by its size (0.3 * 4 = 1.2, frame 1). From 1.0 upwards the last frame
    // holds; wrapping would have turned 7.5 into frame 2.
    const struct
    {
        float index;
        int frame;
    } cases[] = {{0.99f, 3}, {0.25f, 1}, {0.0f, 0}, {1.0f, 3}, {-0.3f, 1}, {7.5f, 3}};
    for (const auto& c : cases)
    {
        texture->SetIndexFunction(manager.CreateConstantFunction(c.index));
        EXPECT_EQ(texture->GetCurrentTexture(), TEXTURE_NONE_INDEX - 4 + c.frame) << c.index;
    }
    // The placeholders are taken out first so that destroying the texture has no index to release
    // that the texture manager never issued.
    for (int i = 0; i < 4; ++i)
        texture->SetTexture(i, -1);
    cShaderTexture::Destroy(texture);
}

// A 2-D texture coordinate through a texture matrix the way the device extends it: (u, v, 1, 0).
tVect2 MapCoordinate(const m4x4& m, float u, float v)
{
    // The third component is 1 and the fourth 0, so row 2 supplies the offset and row 3 has no
    // effect.
    return {u * m[0][0] + v * m[1][0] + m[2][0], u * m[0][1] + v * m[1][1] + m[2][1]};
}

TEST_F(ShaderDescription, TwoDimensionalDeformationsKeepTheTranslationInRowTwo)
{
    m4x4 m = i4x4;
    // Half a turn about (0.5, 0.5) carries the corner (0, 0) to (1, 1). Without the centre offset
    // in row 2 it would stay at the origin.
    cShaderTextureDeformation* rotate =
        Deformation(SHADER_TEXDEF_ROTATE, {F::Constant(0.5f), F::Constant(0.5f), F::Constant(180.0f)});
    rotate->Apply(m);
    tVect2 out = MapCoordinate(m, 0, 0);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    EXPECT_EQ(m[3][0], 0.0f);
    rotate->Destroy();

    m = i4x4;
    cShaderTextureDeformation* translate =
        Deformation(SHADER_TEXDEF_TRANSLATE, {F::Constant(100), F::Constant(-100)});
    // Applied twice without resetting the matrix, so 72 and -72 are the totals after both calls:
    // Apply adds to the existing offset instead of replacing it.
    translate->Apply(m);
    translate->Apply(m);
    EXPECT_FLOAT_EQ(m[2][0], 72.0f);
    EXPECT_FLOAT_EQ(m[2][1], -72.0f);
    EXPECT_EQ(m[2][2], 1.0f);
    EXPECT_EQ(m[3][0], 0.0f);
    translate->Destroy();

    m = i4x4;
    // The centre is a fixed point for any pair of factors, so this checks the offset that goes
    // with the scale, not the scale itself.
    cShaderTextureDeformation* scale = Deformation(
        SHADER_TEXDEF_SCALE, {F::Constant(0.5f), F::Constant(0.5f), F::Constant(2.0f), F::Constant(4.0f)});
    scale->Apply(m);
    out = MapCoordinate(m, 0.5f, 0.5f); // the centre stays put
    EXPECT_NEAR(out.x, 0.5f, 1e-6f);
    EXPECT_NEAR(out.y, 0.5f, 1e-6f);
    scale->Destroy();
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderDescription, TextureMatrixTranslatesThreeDimensionalCoordinatesInRowThree)
{
    // The three zeros and three ones leave the upper part of the matrix as identity. The last
    // three values are the translation, expected in row 3 because a three-dimensional coordinate
    // uses its own third component.
    std::vector<F> nine = {F::Constant(0),     F::Constant(0),    F::Constant(0),
                           F::Constant(1),     F::Constant(1),    F::Constant(1),
                           F::Constant(0.25f), F::Constant(0.5f), F::Constant(0)};
    cShaderTextureDeformation* matrix = Deformation(SHADER_TEXDEF_MATRIX, nine);
    m4x4 m = i4x4;
    matrix->Apply(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const float translation = r == 3 && c == 0 ? 0.25f : r == 3 && c == 1 ? 0.5f : 0.0f;
            EXPECT_NEAR(m[r][c], (r == c ? 1.0f : 0.0f) + translation, 1e-6f) << r << "," << c;
        }
    matrix->Destroy();
    // An unknown kind still yields an object that can be applied and destroyed, and it adds no
    // translation in either row.
    cShaderTextureDeformation* unknown = Deformation(9, {F::Constant(1)});
    m = i4x4;
    unknown->Apply(m);
    EXPECT_EQ(m[2][0], 0.0f);
    EXPECT_EQ(m[3][0], 0.0f);
    unknown->Destroy();
}

TEST_F(ShaderDescription, VertexComponentsCombineLeftToRight)
{
    struct tCase
    {
        std::vector<int> operations;
        float expected;
    };
    // Y combines 2 and 3: 6 when modulated, 5 when added. With no operation listed, addition is
    // the default.
    for (const tCase& c : {tCase{{SHADER_MODULATE}, 6.0f}, tCase{{SHADER_ADD}, 5.0f}, tCase{{}, 5.0f}})
    {
        cShaderInterfaceVertexDeformation description;
        description.functions[SHADER_COMPONENT_Y] = {F::Constant(2), F::Constant(3)};
        description.operations[SHADER_COMPONENT_Y] = c.operations;
        description.functions[SHADER_COMPONENT_NORMAL] = {F::Constant(0.5f)};
        description.functions[SHADER_COMPONENT_NORMAL_Z] = {F::Constant(1)};
        cShaderVertexDeformation* deformation = cShaderVertexDeformation::Create();
        deformation->SetInterfaceVertexDeformation(description);

        struct tVertex
        {
            tVect3 position, normal;
            tVect2 uv;
        } vertices[2] = {{{1, 1, 1}, {0, 0, 2}, {0, 0}}, {{0, 0, 0}, {2, 0, 0}, {0, 0}}};
        // Source and destination are the same memory, with one stride for positions, normals and
        // coordinates. The position must move along the original normal: 1 + 0.5 * 2 = 2 for the
        // first vertex's z, although NORMAL_Z changes that normal in the same call.
        deformation->Deform(&vertices[0].position, &vertices[0].normal, &vertices[0].uv,
                            &vertices[0].position, &vertices[0].normal, sizeof(tVertex), 2);
        EXPECT_FLOAT_EQ(vertices[0].position.y, 1.0f + c.expected);
        EXPECT_FLOAT_EQ(vertices[0].position.z, 1.0f + 1.0f); // half the normal
        EXPECT_FLOAT_EQ(vertices[1].position.x, 1.0f);
        EXPECT_FLOAT_EQ(vertices[1].normal.z, 1.0f);
        cShaderVertexDeformation::Destroy(deformation);
    }
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderDescription, AShaderOwnsItsPassesAndDrawsFromTheChosenGroup)
{
    cShader* shader = cShader::m_pInstanceFunction();
    EXPECT_EQ(shader->GetRef(), 1);
    EXPECT_EQ(shader->GetGeometryCompileMethod(), RW_METHOD_PREPROCESS_IGNORE_WINDING_TRISTRIP);
    // The name also serves as the script name until SetScript gives a separate one.
    shader->SetName("Water");
    EXPECT_STREQ(shader->GetScript(), "Water");
    shader->SetScript("WaterScript");
    EXPECT_STREQ(shader->GetScript(), "WaterScript");
    cShaderPass* pass = cShaderPass::m_pInstanceFunction();
    pass->SetBlend(SHADER_ADD);
    shader->AddPass(0, pass);
    shader->AddPass(1, cShaderPass::m_pInstanceFunction());
    // Group 1 is the one drawn from by default, so the single-argument GetPass finds the second
    // pass until SetDrawingGroup selects group 0.
    EXPECT_EQ(shader->GetPass(0), shader->GetPass(1, 0));
    shader->SetDrawingGroup(0);
    EXPECT_EQ(shader->GetPass(0), pass);
    EXPECT_EQ(pass->GetBlend()->GetFogColor(), 0u);
    // Even an empty description creates a deformation object, so a non-null pointer doesn't mean
    // that vertices are changed.
    shader->SetInterfaceVertexDeformation({});
    EXPECT_NE(shader->GetVertexDeformation(), nullptr);
    // The two passes are not destroyed here because they belong to the shader once added.
    shader->Destroy();
}
} // namespace
