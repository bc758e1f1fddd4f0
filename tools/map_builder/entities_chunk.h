// The level's ENTITIES chunk: the entities of a description as key/value text, one block a
// entity ("{", a line "key" "value" a key, the first "classname" with the entity type name, "}"),
// which the game spawns from (SpawnEntities). Description lines:
//   entity TYPE "key" "value" ...
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct tEntityDesc
{
    std::string type;
    std::vector<std::pair<std::string, std::string>> keys;
};

// A word in double quotes (no quote or line break inside); false at the end of the line.
inline bool ReadQuoted(std::istringstream& words, std::string& text)
{
    char quote = 0;
    if (!(words >> quote) || quote != '"') return false;
    return static_cast<bool>(std::getline(words, text, '"')) && text.find('\n') == std::string::npos;
}

// The rest of an "entity" line; false for a line without a type or with an unpaired key.
inline bool ParseEntityLine(std::istringstream& words, std::vector<tEntityDesc>& out)
{
    tEntityDesc entity;
    if (!(words >> entity.type)) return false;
    std::string key;
    while (ReadQuoted(words, key))
    {
        std::string value;
        if (!ReadQuoted(words, value)) return false;
        entity.keys.emplace_back(key, value);
    }
    if (!words.eof()) return false;
    out.push_back(std::move(entity));
    return true;
}

inline std::string EntitiesText(const std::vector<tEntityDesc>& entities)
{
    std::string text;
    for (const tEntityDesc& entity : entities)
    {
        text += "{\n\"classname\" \"" + entity.type + "\"\n";
        for (const auto& [key, value] : entity.keys)
            text += "\"" + key + "\" \"" + value + "\"\n";
        text += "}\n";
    }
    return text;
}
