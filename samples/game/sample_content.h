// The sample game's content, made or found when it starts: the one-texel texture of the engine's
// built-in shaders, the console font, the viewed character and the script sources that the build
// puts into the content folder, and the shader scripts that draw the console panel, the font and
// the character.
#pragma once

#include <string>

// Writes "Textures\TriangleShader.tga" into the data folder when missing, then mounts the folder
// of generated content (the font "Fonts\fontsmall.fnt" and its texture, the character under
// "Models", the scripts under "Scripts") behind it. Without generated content the game runs
// without text and without the character.
void PrepareSampleContent(const char* dataFolder);

// The folder of generated content; empty when the build made none.
std::string SampleContentFolder();

// Defines "ConsoleShader" (the console panel), "FontShader" (the font's glyphs) and the
// character's makeup shaders in the shader manager; 0 when the scripts do not run.
int DefineSampleShaders();
