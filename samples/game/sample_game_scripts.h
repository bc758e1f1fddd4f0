// The level's scripted objects: the door and the crates as objects of the script classes in
// "Scripts/game.spl" (compiled with the sample's other scripts at start-up), named "door",
// "crate1" and "crate2", kept in the saved game's script world. Looked up by name at each use: a
// loaded game makes them anew. Console command "scriptvar OBJECT VARIABLE" prints an int variable.
#pragma once

#include "quorblet/class.h"

#include <cstdint>
#include <string>

class cSampleGameScripts : public cClass
{
public:
    static constexpr int kCrateHitPoints = 3;

    cSampleGameScripts() = default;
    ~cSampleGameScripts() override;
    cSampleGameScripts(const cSampleGameScripts&) = delete;
    cSampleGameScripts& operator=(const cSampleGameScripts&) = delete;

    // Makes the objects the script world does not hold yet; false (logged) when the classes are
    // missing, and the level then goes on without them.
    bool Start();
    void Stop();

    // Calls the object's int function with one int argument (or none when arguments is 0); false
    // when the object or the function is missing.
    static bool Call(const char* object, const char* function, int arguments, int argument, int& result);
    // An int variable of the object; false when either is missing.
    static bool Read(const char* object, const char* variable, int& value);
    // "crate1" for the level's brush model "~1".
    static std::string CrateName(int record);

private:
    void PrintVariable(const char* object, const char* variable);

    bool m_started = false;
};
