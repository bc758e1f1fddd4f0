// A console view that keeps what the console prints, for tests.
#pragma once

#include "quorblet/console.h"

#include <string>
#include <vector>

namespace test
{
struct tViewMessage
{
    unsigned colour;
    std::string text;
};

class cRecordingView : public cConsoleViewBase
{
public:
    static constexpr unsigned kTextColour = 0xFFFFFFFF;

    int PrintMsg(unsigned colour, const char* text) override
    {
        // The text is copied into the message, so the caller may reuse its buffer; it must not be
        // null.
        messages.push_back({colour, text});
        return static_cast<int>(messages.back().text.size());
    }
    unsigned GetTextColour() const override { return kTextColour; }
    // The update count is kept; only the messages go.
    void Clear() override { messages.clear(); }
    void CommandClear() override {}
    void Update() override { ++updates; }
    void Draw() override {}
    int Opened() const override { return opened; }

    // A bar follows each message, the last included: "a" then "b" gives "a|b|", and no messages
    // give an empty string. Colours are left out.
    std::string Joined() const
    {
        std::string all;
        for (const auto& m : messages)
            all += m.text + "|";
        return all;
    }

    std::vector<tViewMessage> messages;
    int updates = 0;
    int opened = 1;
};
} // namespace test
