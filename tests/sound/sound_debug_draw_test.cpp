// The engine's on-screen statistics, read back through a font that records what it draws.
#include "quorblet/font.h"

#include "sound_fixture.h"

#include <map>

namespace
{
using test::OneSample;
using test::SoundTest;

// Collects the drawn characters by line (spaces are not drawn, so they do not appear).
class RecordingFont final : public cFont
{
public:
    void Char(float, float y, char c) override { lines[y] += c; }
    std::map<float, std::string> lines;
};

TEST_F(SoundTest, DebugDrawPrintsTheStatisticsAndRestoresTheFontScale)
{
    RecordingFont font;
    font.SetScale(3.0f, 4.0f);
    engine->DebugDraw(&font, tVect2{10.0f, 20.7f});
    std::vector<std::string> lines;
    for (const auto& [y, text] : font.lines)
        lines.push_back(text);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Usedmemory(kbytes):0.000", "Protos:0", "Sources:0running0(0%)"}));
    EXPECT_EQ(font.lines.begin()->first, 32.0f); // the truncated y plus one line
    EXPECT_EQ(font.GetScaleX(), 3.0f);
    EXPECT_EQ(font.GetScaleY(), 4.0f);

    const int playing = SourceOf("hum", OneSample("a.wav", "Loopable()"));
    const int idle = engine->NewSource(engine->GetProto(playing));
    engine->Play(playing);
    font.lines.clear();
    engine->DebugDraw(&font, tVect2{0.0f, 0.0f});
    std::vector<std::string> after;
    for (const auto& [y, text] : font.lines)
        after.push_back(text);
    EXPECT_EQ(after,
              (std::vector<std::string>{"Usedmemory(kbytes):0.000", "Protos:1", "Sources:2running1(50%)"}));
    engine->DeleteSource(idle);
    engine->DeleteSource(playing);
}
} // namespace
