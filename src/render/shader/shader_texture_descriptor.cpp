// Texture names of shader scripts: a plain file name, or a descriptor ("*" followed by
// keyword/value tokens separated by spaces and colons) that sets the record's kind, format, name
// and size. Names are upper case with forward slashes and no leading slash.
#include "quorblet/shader_interface.h"
#include "quorblet/texture.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Turns a texture name from a script into a texture record, or into no record when the text is
// missing or too long. ParseTextureName normalises the text, then either stores it as the record's
// name or, if it holds a star, has ParseDescriptor split it into tokens and walk them once from
// left to right. A keyword takes the tokens after it as its value and changes the one record being
// built, so the order of keywords matters.
constexpr int kCubeFaces = 6;

std::string Canonical(const char* text)
{
    std::string name(text);
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast to unsigned char.
    for (char& c : name)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A name made of slashes alone finds no other character and is erased whole; "//A/B" becomes
    // "A/B".
    name.erase(0,
               name.find_first_not_of('/') == std::string::npos ? name.size() : name.find_first_not_of('/'));
    return name;
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        const size_t end = text.find_first_of(" :", i);
        // Neighbouring separators give no empty token: in "TYPE: X" the search from 5 stops at 5,
        // so the space is only stepped over.
        if (end != i)
            tokens.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos) break;
        i = end + 1;
    }
    return tokens;
}

bool Is(const std::string& token, const char* keyword)
{
    // The text is already upper case here while the keywords are written in mixed case, so an
    // exact compare would miss them.
    return strcasecmp(token.c_str(), keyword) == 0;
}

struct tTypeEffect
{
    const char* value;
    unsigned flags;
    int source; // -1 keeps it
};
constexpr tTypeEffect kTypes[] = {
    {"TargetTexture", TEXTURE_TARGET, TEXTURE_SOURCE_EMPTY},
    {"TargetTextureAndZBuffer", TEXTURE_TARGET | TEXTURE_TARGET_ZBUFFER, TEXTURE_SOURCE_EMPTY},
    {"VoidTexture", 0, TEXTURE_SOURCE_EMPTY},
    {"FileTexture", 0, TEXTURE_SOURCE_FILE},
    {"FileTextureDXT1", TEXTURE_DXT1, TEXTURE_SOURCE_FILE},
    {"FileTextureDXT3", TEXTURE_DXT3, TEXTURE_SOURCE_FILE},
    {"FileTextureDXT5", TEXTURE_DXT5, TEXTURE_SOURCE_FILE},
    {"LightMapTexture", TEXTURE_LIGHTMAP, -1},
    {"CustomTexture", TEXTURE_CUSTOM, TEXTURE_SOURCE_EMPTY},
};

// Flags are only added, so two Type entries leave the flags of both. An unknown value changes
// nothing.
void ApplyType(tShaderInterfaceTexture& record, const std::string& value)
{
    for (const tTypeEffect& type : kTypes)
        if (Is(value, type.value))
        {
            record.flags |= type.flags;
            if (type.source >= 0) record.loadingSource = type.source;
        }
}

void ApplyFormat(tShaderInterfaceTexture& record, const std::string& value, int& nameCount)
{
    if (Is(value, "CubeMap"))
    {
        record.flags |= TEXTURE_CUBE;
        // This count governs Name entries read later, so Format has to precede Name for six faces
        // to be taken.
        nameCount = kCubeFaces;
    }
    else if (Is(value, "Texture"))
    {
        record.flags &= ~TEXTURE_CUBE;
        nameCount = 1;
    }
    else if (Is(value, "FrontBuffer") || Is(value, "EnvBump") || Is(value, "LumEnvBump"))
    {
        record.flags |= Is(value, "FrontBuffer") ? TEXTURE_FRONT_BUFFER
                        : Is(value, "EnvBump")   ? TEXTURE_BUMP
                                                 : TEXTURE_BUMP_LUMINANCE;
        nameCount = 1;
    }
}

std::optional<tShaderInterfaceTexture> ParseDescriptor(const std::string& text)
{
    tShaderInterfaceTexture record;
    int nameCount = 1;
    const std::vector<std::string> tokens = Tokens(text);
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const std::string& token = tokens[i];
        const bool keyword = Is(token, "Type") || Is(token, "Format") || Is(token, "Name") ||
                             Is(token, "Width") || Is(token, "Height");
        if (!keyword) continue;
        // A keyword at the very end has no value and is ignored.
        if (i + 1 >= tokens.size()) break;
        // Each ++i consumes the value, so a value spelled like a keyword is not taken for one.
        if (Is(token, "Type"))
            ApplyType(record, tokens[++i]);
        else if (Is(token, "Format"))
            ApplyFormat(record, tokens[++i], nameCount);
        else if (Is(token, "Width"))
            record.width = std::atoi(tokens[++i].c_str());
        else if (Is(token, "Height"))
            record.height = std::atoi(tokens[++i].c_str());
        else if (nameCount == 1)
            record.name = tokens[++i];
        else
        {
            record.name.clear();
            // Faces are joined with a space after each, as in "A B C D E F ", and those spaces
            // count towards the length limit below.
            for (int face = 0; face < nameCount && i + 1 < tokens.size(); ++face)
                record.name += tokens[++i] + " ";
        }
        if (record.name.size() > SHADER_MAX_DESCRIPTOR_NAME) return std::nullopt;
    }
    return record;
}
} // namespace

std::optional<tShaderInterfaceTexture> ParseTextureName(const char* text)
{
    if (!text || strlen(text) > SHADER_MAX_TEXTURE_NAME) return std::nullopt;
    const std::string name = Canonical(text);
    if (name.find('*') != std::string::npos) return ParseDescriptor(name);
    tShaderInterfaceTexture record;
    record.name = name;
    return record;
}
