// Model paths and names, and the file type of a path.
#include "quorblet/model_file.h"
#include "quorblet/model_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Letters become lower case and backslashes become slashes. A bare file name such as "foo.skin"
// gets "./", while a path with a folder, or a name without an extension, gets "/". A drive prefix
// stays in front.
TEST(ModelPath, Normalize)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Models\\Foo.Skin", "/models/foo.skin"},
        {"foo.skin", "./foo.skin"},
        {"./A/b.skin", "./a/b.skin"},
        {"/Models/x.model", "/models/x.model"},
        {"C:\\Data\\X.skin", "c:/data/x.skin"},
        {"models", "/models"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        // The function rewrites the path in place, so each literal is copied into a buffer with
        // room to grow.
        char path[64];
        std::strcpy(path, c.in);
        EXPECT_TRUE(NormalizeModelPath(path, sizeof path)) << c.in;
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

// A result that doesn't fit is refused as a whole, never cut. "./abc.skin" needs 11 bytes with its
// terminator and has 9; "/models/anim/walk.ap" needs 21 and has 8.
TEST(ModelPath, OutputsThatDoNotFitAreRefused)
{
    char path[9] = "abc.skin"; // grows by two characters
    EXPECT_FALSE(NormalizeModelPath(path, sizeof path));
    EXPECT_STREQ(path, "");
    char out[8];
    EXPECT_FALSE(GetAbsoluteModelPath(out, sizeof out, "/models/men/guard.skin", "../anim/walk.ap"));
    EXPECT_STREQ(out, "");
    char skin[4], makeup[4];
    EXPECT_FALSE(SplitModelName("/m/guard.skin$dirty", skin, sizeof skin, makeup, sizeof makeup));
}

TEST(ModelPath, Absolute)
{
    // The base counts up to its last slash, and a path starting with "/" ignores it. In the last
    // row "/a/b/c" goes up twice to "/a", then the doubled slash and "." vanish, giving
    // "/a/x/y.skin".
    const struct
    {
        const char* base;
        const char* path;
        const char* out;
    } cases[] = {
        {"/models/men/guard.skin", "../anim/walk.ap", "/models/anim/walk.ap"},
        {"/models/men/guard.skin", "/shared/x.model", "/shared/x.model"},
        {"/models/men/guard.skin", "./foo.skin", "/models/men/foo.skin"},
        {"/models/men/", "head.skin", "/models/men/head.skin"},
        {"guard.skin", "../x.skin", "/../x.skin"}, // a leading "/../" stays
        {"/a/b/c/d.skin", "./../..//x/./y.skin", "/a/x/y.skin"},
    };
    for (const auto& c : cases)
    {
        char out[128];
        EXPECT_TRUE(GetAbsoluteModelPath(out, sizeof out, c.base, c.path)) << c.base << " " << c.path;
        EXPECT_STREQ(out, c.out) << c.base << " " << c.path;
    }
}

TEST(ModelPath, ModelNames)
{
    // A model name is a skin, an optional makeup after "$", and animation packs after commas.
    const char* name = "/m/guard.skin$dirty,/a/run.ap,/a/walk.ap";
    const struct
    {
        const char* name;
        const char* skin;
        const char* makeup;
    } cases[] = {
        {name, "/m/guard.skin", "dirty"},
        {"/m/guard.skin", "/m/guard.skin", "Default"},
        {"/M/Guard.skin,/a/walk.ap", "/m/guard.skin", "Default"},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases)
    {
        // Filled beforehand, so an output the function never wrote is noticed.
        char skin[64] = "x", makeup[64] = "x";
        SplitModelName(c.name, skin, sizeof skin, makeup, sizeof makeup);
        EXPECT_STREQ(skin, c.skin) << (c.name ? c.name : "null");
        EXPECT_STREQ(makeup, c.makeup) << (c.name ? c.name : "null");
    }
    // Packs count from 0 after the first comma. This name has two, so index 2 and the negative
    // index find nothing.
    const struct
    {
        int index;
        int found;
        const char* pak;
    } paks[] = {{0, 1, "/a/run.ap"}, {1, 1, "/a/walk.ap"}, {2, 0, ""}, {-1, 0, ""}};
    for (const auto& p : paks)
    {
        char pak[64] = "x";
        EXPECT_EQ(SplitModelAnimPak(name, p.index, pak, sizeof pak), p.found) << p.index;
        EXPECT_STREQ(pak, p.pak) << p.index;
    }
}

// The type comes from the extension alone, in either case and with either slash; no file is
// opened. Find answers 0 for an unknown extension or null.
TEST(ModelPath, FileTypes)
{
    EXPECT_EQ(GetModelFileType("Models\\Crate.MODEL"), MODEL_DEF_SIGNATURE);
    EXPECT_EQ(GetModelFileType("/models/guard.skin"), MODEL_SKIN_SIGNATURE);
    EXPECT_EQ(FindModelFileType("/saves/evil.txt"), 0u);
    EXPECT_EQ(FindModelFileType(nullptr), 0u);
}
