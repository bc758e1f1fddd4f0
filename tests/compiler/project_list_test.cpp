// Project lists: order, nesting, and the lists that must fail instead of recursing forever.
#include "script/compiler/diagnostics.h"
#include "script/compiler/project_list.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using tFileMap = std::map<std::string, std::string>;

// Runs the expansion against an in-memory disk and passes its result through. Paths must match a
// map key exactly, case included; one that matches none makes the reader return false, as for a
// missing file.
bool Expand(const tFileMap& disk, const std::string& name, std::vector<std::string>* files,
            cScrDiagnostics* out)
{
    return ScrExpandProjectList(
        name,
        [&disk](const std::string& path, std::string* text)
        {
            const auto found = disk.find(path);
            if (found == disk.end()) return false;
            *text = found->second;
            return true;
        },
        *out, files);
}

TEST(ScrProjectList, NestedListsExpandInPlace)
{
    // The text mixes a CRLF ending, an empty line, an upper-case list extension and a last line
    // without a newline; none of these may add or lose an entry.
    const tFileMap disk = {{"game.spl", "a.scr\r\n\nweapons.SPL\nz.scr"},
                           {"weapons.SPL", "gun.scr\nknife.scr\n"}};
    std::vector<std::string> files;
    cScrDiagnostics diagnostics;
    ASSERT_TRUE(Expand(disk, "game.spl", &files, &diagnostics));
    EXPECT_EQ(files, (std::vector<std::string>{"a.scr", "gun.scr", "knife.scr", "z.scr"}));
}

TEST(ScrProjectList, AListThatIncludesItselfFails)
{
    // The second case closes the loop one level down and in other letters: GAME.spl is no key of
    // the map, so the expected message depends on comparing names without case, not on a failed
    // read.
    const tFileMap cases[] = {
        {{"game.spl", "a.scr\ngame.spl\n"}},
        {{"game.spl", "a.scr\nmore.spl\n"}, {"more.spl", "b.scr\nGAME.spl\n"}},
    };
    for (const tFileMap& disk : cases)
    {
        std::vector<std::string> files;
        cScrDiagnostics diagnostics;
        EXPECT_FALSE(Expand(disk, "game.spl", &files, &diagnostics));
        // One line even for the two-level loop: the outer list must not report the failure again.
        ASSERT_EQ(diagnostics.Lines().size(), 1u);
        EXPECT_NE(diagnostics.Lines()[0].find("Project list includes itself"), std::string::npos);
        EXPECT_EQ(diagnostics.Errors(), 1);
    }
}

TEST(ScrProjectList, TheSameListTwiceSideBySideIsNoCycle)
{
    const tFileMap disk = {{"game.spl", "common.spl\ncommon.spl\n"}, {"common.spl", "c.scr\n"}};
    std::vector<std::string> files;
    cScrDiagnostics diagnostics;
    EXPECT_TRUE(Expand(disk, "game.spl", &files, &diagnostics));
    // c.scr appears twice, so repeats are kept; only a list still being expanded counts as a
    // cycle.
    EXPECT_EQ(files.size(), 2u);
}

TEST(ScrProjectList, AMissingListCountsAnError)
{
    std::vector<std::string> files;
    cScrDiagnostics diagnostics;
    EXPECT_FALSE(Expand({{"game.spl", "gone.spl\n"}}, "game.spl", &files, &diagnostics));
    EXPECT_EQ(diagnostics.Errors(), 1);
}
} // namespace
