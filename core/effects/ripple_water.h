#pragma once

#include <cstddef>
#include <cstdint>

// The water surface of the banner: two height fields that the wave
// equation advances one step at a time, disturbed by the mouse, and the
// banner picture seen through the water (each pixel taken from where the
// slope of the surface bends the view, lit by the same slope).
//
// Also compiled into the ripple library, which has no C runtime: the object
// never allocates; its owner hands it one block of storage.

namespace korvan {

class RippleWater {
public:
    // Pixels are 32-bit 0x00RRGGBB, rows top to bottom, no padding: a
    // top-down 32-bit DIB on Windows, QImage::Format_RGB32 on Linux.
    using Pixel = std::uint32_t;

    // The largest surface the object takes (a sanity bound, so that the
    // storage size cannot overflow).
    static constexpr int kMaxSide = 4096;
    // Bounds of a disturbance; larger values are clamped.
    static constexpr int kMaxRadius = 255;
    static constexpr int kMaxStrength = 32767;

    // Bytes of storage a width × height surface needs, or 0 when a side is
    // not in 1 … kMaxSide.
    static std::size_t storageBytes(int width, int height);

    // Binds the object to `storage` (at least storageBytes(width, height)
    // bytes, aligned for Pixel; owned by the caller and kept until the
    // object is bound elsewhere or dropped), copies `picture` (width ×
    // height pixels) into it and calms the water. False, and the object
    // unbound, when the sizes are refused or the storage is too small.
    bool bind(void* storage, std::size_t storageSize, int width, int height, const Pixel* picture);

    bool bound() const { return w != 0; }
    int width() const { return w; }
    int height() const { return h; }

    // Pushes the surface down around (x, y) by up to `strength`, deepest at
    // the centre and fading to nothing at `radius` pixels. Points off the
    // surface are ignored; the outermost rows and columns never move.
    void disturb(int x, int y, int radius, int strength);

    // One step of the wave, then the frame is drawn anew.
    void step();

    // The current frame: the picture as seen through the water (width ×
    // height pixels). Valid until the next step; null when unbound.
    const Pixel* frame() const { return out; }

    // True when every point of the surface is at rest.
    bool calm() const;

private:
    void refract();

    int w = 0;
    int h = 0;
    std::int16_t* current = nullptr;
    std::int16_t* previous = nullptr;
    Pixel* picture = nullptr;
    Pixel* out = nullptr;
    // One row's worth of where each pixel comes from and its lighting.
    std::int32_t* from = nullptr;
    std::int32_t* light = nullptr;
};

}  // namespace korvan
