// Pixel formats, vertex layouts and buffer kinds: the tables agree with each other and with the
// vertex records, and every look-up answers values outside its table.
#include "quorblet/render_types.h"

#include <gtest/gtest.h>

#include <cstring>

// The tests compare look-up functions and global tables with fixed values and with each other, so
// that a new format or vertex type must be entered consistently everywhere. Pixel formats are
// checked by bits per pixel, name and channel counts. Vertex types are followed to their buffer
// kind and back, and the component offsets are held against the real record layouts. No device or
// shared fixture is needed, since only constant data is read.
TEST(RenderPixelFormat, BitsPerPixelAndNames)
{
    struct Case
    {
        int format;
        int bpp;
        const char* name;
    };
    // A size of -1 stands for unknown formats and also for the block-compressed DXT ones, so only
    // the name tells them apart. The values 38 and -1 lie just outside the table at either end.
    const Case cases[] = {
        {0, -1, "UNKNOWN"},   {1, 32, "PF_A8R8G8B8"}, {3, 16, "PF_R5G6B5"},
        {7, 8, "PF_R3G3B2"},  {8, 8, "PF_P8"},        {15, 32, "PF_A2W10V10U10"},
        {16, -1, "PF_DXT1"},  {20, -1, "PF_DXT5"},    {21, 16, "PF_D16_LOCKABLE"},
        {29, 32, "PF_F24S8"}, {37, 16, "PF_F16_LIN"}, {38, -1, "UNKNOWN"},
        {-1, -1, "UNKNOWN"},
    };
    for (const Case& c : cases)
    {
        const auto format = static_cast<_tRenderPixelFormat>(c.format);
        EXPECT_EQ(GetBpp(format), c.bpp) << c.format;
        EXPECT_STREQ(GetDesc(format), c.name) << c.format;
    }
}

TEST(RenderPixelFormat, ChannelCountsAddUpToTheBitsPerPixel)
{
    for (int value = 1; value <= 37; ++value)
    {
        const auto format = static_cast<_tRenderPixelFormat>(value);
        int x, a, r, g, b, l, v, u;
        GetXARGB(format, x, a, r, g, b);
        // The sum must be taken before the next call, because GetXLVU writes to the same x.
        const int colour = x + a + r + g + b;
        GetXLVU(format, x, l, v, u);
        const int bump = x + l + v + u;
        EXPECT_TRUE(colour == 0 || bump == 0) << value; // a format is colour, bump or neither
        EXPECT_TRUE(colour == 0 || colour == GetBpp(format)) << value;
        EXPECT_TRUE(bump == 0 || bump == GetBpp(format)) << value;
    }
    // Starting from 9 shows that the functions write 0 for channels a format lacks and do not
    // leave the variables untouched.
    int x = 9, a = 9, r = 9, g = 9, b = 9;
    GetXARGB(PF_V8U8, x, a, r, g, b);
    EXPECT_EQ(x + a + r + g + b, 0);
    GetXARGB(PF_D24S8, x, a, r, g, b);
    EXPECT_EQ(x + a + r + g + b, 0);
    int l = 9, v = 9, u = 9;
    GetXLVU(PF_A8R8G8B8, x, l, v, u);
    EXPECT_EQ(x + l + v + u, 0);
    GetXLVU(PF_Q8W8V8U8, x, l, v, u);
    // The Q and W channels are counted together as x, 8 + 8 bits, which with the 16 of V and U
    // makes up the 32 bits of the format.
    EXPECT_EQ(x, 16);
    EXPECT_EQ(v + u, 16);
}

TEST(RenderVertexLayout, SizesMatchBufferKindsAndRecords)
{
    for (int type = 0; type < RENDER_VERTEX_TYPES; ++type)
    {
        // The type is mapped to its buffer kind and back again, so a wrong entry in either table
        // shows up, as does a size that differs between the two size tables.
        const int kind = g_RenderVertex2Buffer[type];
        EXPECT_EQ(g_RenderBufferSize[kind], g_RenderVertexTypeSize[type]) << type;
        EXPECT_EQ(g_RenderBuffer2Vertex[kind], type) << type;
        EXPECT_EQ(g_VertexComponentOffset[type][VERTEX_COMPONENT_POSITION], 0) << type;
    }
    // These buffer kinds hold no vertices, so the way back to a vertex type must answer the
    // marker.
    for (int kind : {0, 6, 7, 10})
        EXPECT_EQ(g_RenderBuffer2Vertex[kind], RENDER_BUFFER_NO_VERTEX) << kind;
    // Indices are 16 bits wide, hence 2 bytes each.
    EXPECT_EQ(g_RenderBufferSize[RENDER_BUFFER_INDEX], 2);

    // The component table and the records describe the same bytes.
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_BSP][VERTEX_COMPONENT_UV1], offsetof(tVXBsp, u2));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_COLOR][VERTEX_COMPONENT_COLOR],
              offsetof(tVXColor, color));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_TMESH][VERTEX_COMPONENT_UV0], offsetof(tVXTMesh, u));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_BMESH][VERTEX_COMPONENT_NORMAL], offsetof(tVXBMesh, nor));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_BMESH4BONE][VERTEX_COMPONENT_NORMAL],
              offsetof(tVXBMesh4Bone, nor));
    // The bone data is addressed by the plain component number 8, so reordering the components
    // would break this entry.
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_BMESH4BONE][8], offsetof(tVXBMesh4Bone, bone));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_PRELITBSP][VERTEX_COMPONENT_COLOR],
              offsetof(tVXPrelitBsp, color));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_PRELITBMESH][VERTEX_COMPONENT_NORMAL],
              offsetof(tVXPrelitBMesh, nor));
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_PRELITBMESH][VERTEX_COMPONENT_COLOR],
              offsetof(tVXPrelitBMesh, color));
    // Offset 0 already means the position, so an entry must be compared with
    // VERTEX_COMPONENT_ABSENT before it is used as an offset.
    EXPECT_EQ(g_VertexComponentOffset[RENDER_VERTEX_MESH][VERTEX_COMPONENT_COLOR], VERTEX_COMPONENT_ABSENT);
}

TEST(RenderVertexLayout, BspVertexKeepsItsFieldOrder)
{
    // The arguments count from 1 to 10 in the order of the fields, so in memory word i must hold i
    // + 1. A field that is moved or padded shows up at its own index.
    const tVXBsp vertex(tVect3(1, 2, 3), tVect3(4, 5, 6), 7, 8, 9, 10);
    float words[10];
    std::memcpy(words, &vertex, sizeof words);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(words[i], static_cast<float>(i + 1));
}

TEST(RenderEnumNames, OutOfRangeValuesHaveTheirFallbacks)
{
    EXPECT_STREQ(GetDesc(RENDER_VERTEX_PRELITBMESH), "RENDER_VERTEX_PRELITBMESH");
    // Each enum has its own fallback: vertex types answer this name and filters answer UNKNOWN.
    // Antialiasing answers None, which cannot be told apart from the real RENDER_AALIAS_NONE.
    EXPECT_STREQ(GetDesc(static_cast<_tRenderVertexType>(8)), "RENDER_VERTEX_UNSUPORTED");
    EXPECT_STREQ(GetDesc(static_cast<_tRenderVertexType>(-1)), "RENDER_VERTEX_UNSUPORTED");
    EXPECT_STREQ(GetDesc(RENDER_FILTER_ANISOTROPIC), "RENDER_FILTER_ANISOTROPIC");
    EXPECT_STREQ(GetDesc(static_cast<tRenderTFilter>(5)), "UNKNOWN");
    EXPECT_STREQ(GetDesc(RENDER_AALIAS_2X), "2x");
    EXPECT_STREQ(GetDesc(RENDER_AALIAS_4X), "4x");
    EXPECT_STREQ(GetDesc(RENDER_AALIAS_NONE), "None");
    EXPECT_STREQ(GetDesc(static_cast<_tRenderAALias>(7)), "None");
}
