// tColor: a colour of four floats (red, green, blue, alpha), nominally 0..1 each, as the shaders,
// lights and pipeline blocks carry it. Packed colours elsewhere are A8R8G8B8 words.
#pragma once

struct tColor
{
    float r, g, b, a;
};
