// tRenderRect: a rectangle of the renderer (viewports, sprites, texture rectangles, clipping) as
// left, top, right, bottom. tRect already names the window system's integer rectangle.
#pragma once

template <class T> struct tRenderRect
{
    T left, top, right, bottom;

    T Width() const { return right - left; }
    T Height() const { return bottom - top; }
    bool operator==(const tRenderRect&) const = default;
};
