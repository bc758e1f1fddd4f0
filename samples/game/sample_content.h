// The sample game's content, made or found when it starts: the one-texel texture of the engine's
// built-in shaders, the console font that the build generates, and the shader scripts that draw
// the console panel and the font.
#pragma once

// Writes "Textures\TriangleShader.tga" into the data folder when missing, then mounts the folder
// of generated content (the font "Fonts\fontsmall.fnt" and its texture) behind it. Without
// generated content the game runs without text.
void PrepareSampleContent(const char* dataFolder);

// Defines "ConsoleShader" (the console panel) and "FontShader" (the font's glyphs) in the shader
// manager; 0 when the scripts do not run.
int DefineSampleShaders();
