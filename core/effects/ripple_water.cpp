#include "core/effects/ripple_water.h"

namespace korvan {
namespace {

// A wave loses 1/32 of its height every step, so a splash fades in about
// a second at the banner's 100 steps per second.
constexpr int kDampingShift = 5;
// Slope to pixel offset: a slope of 8 height units bends the view by one
// pixel.
constexpr int kRefractionShift = 3;
// Slope to brightness: light comes from the left.
constexpr int kShadeShift = 2;

std::int16_t clampHeight(int value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<std::int16_t>(value);
}

constexpr int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

void fill(void* to, unsigned char byte, std::size_t count) {
    // Byte loops on purpose: the ripple library has no memset to call, and
    // the compiler is told not to invent calls to one there.
    auto* p = static_cast<unsigned char*>(to);
    for (std::size_t i = 0; i < count; ++i) p[i] = byte;
}

// Slope lighting is at most this many steps of brightness either way.
constexpr int kMaxLight = 96;

// Saturating channel arithmetic by look-up: kSaturate[v + kMaxLight] is v
// clamped to 0 … 255, for v from −kMaxLight to 255 + kMaxLight.
struct SaturateTable {
    unsigned char value[256 + 2 * kMaxLight];
    constexpr SaturateTable() : value() {
        for (int i = 0; i < 256 + 2 * kMaxLight; ++i)
            value[i] = static_cast<unsigned char>(clamp(i - kMaxLight, 0, 255));
    }
};
constexpr SaturateTable kSaturate;

RippleWater::Pixel shade(RippleWater::Pixel pixel, int light) {
    const unsigned char* add = kSaturate.value + kMaxLight + light;
    return static_cast<RippleWater::Pixel>(add[pixel >> 16 & 0xFF]) << 16 |
           static_cast<RippleWater::Pixel>(add[pixel >> 8 & 0xFF]) << 8 | add[pixel & 0xFF];
}

// One inner row of the wave. The fields never overlap, which lets the
// compiler do many points at once.
void waveRow(const std::int16_t* __restrict now, const std::int16_t* __restrict above,
             const std::int16_t* __restrict below, std::int16_t* __restrict next, int width) {
    for (int column = 1; column < width - 1; ++column) {
        int value = ((now[column - 1] + now[column + 1] + above[column] + below[column]) >> 1) -
                    next[column];
        value -= value >> kDampingShift;
        value = value < -32768 ? -32768 : value;
        next[column] = static_cast<std::int16_t>(value > 32767 ? 32767 : value);
    }
}

// For one inner row of the surface: which picture pixel each point shows
// (`from`, an index into the picture) and how the slope lights it.
void bendRow(const std::int16_t* __restrict line, int row, int width, int height,
             std::int32_t* __restrict from, std::int32_t* __restrict light) {
    const std::int16_t* __restrict above = line - width;
    const std::int16_t* __restrict below = line + width;
    for (int column = 1; column < width - 1; ++column) {
        const int slopeX = line[column - 1] - line[column + 1];
        const int slopeY = above[column] - below[column];
        int x = column + (slopeX >> kRefractionShift);
        x = x < 0 ? 0 : x > width - 1 ? width - 1 : x;
        int y = row + (slopeY >> kRefractionShift);
        y = y < 0 ? 0 : y > height - 1 ? height - 1 : y;
        from[column] = y * width + x;
        int lit = slopeX >> kShadeShift;
        lit = lit < -kMaxLight ? -kMaxLight : lit > kMaxLight ? kMaxLight : lit;
        light[column] = lit;
    }
}

}  // namespace

std::size_t RippleWater::storageBytes(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
    const std::size_t points = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Pictures and the row scratch first, so that they stay aligned
    // whatever the point count.
    return points * (2 * sizeof(Pixel) + 2 * sizeof(std::int16_t)) +
           2 * static_cast<std::size_t>(width) * sizeof(std::int32_t);
}

bool RippleWater::bind(void* storage, std::size_t storageSize, int width, int height,
                       const Pixel* source) {
    w = h = 0;
    current = previous = nullptr;
    picture = out = nullptr;
    from = light = nullptr;
    const std::size_t need = storageBytes(width, height);
    if (need == 0 || !storage || !source || storageSize < need) return false;

    const std::size_t points = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    picture = static_cast<Pixel*>(storage);
    out = picture + points;
    from = reinterpret_cast<std::int32_t*>(out + points);
    light = from + width;
    current = reinterpret_cast<std::int16_t*>(light + width);
    previous = current + points;
    for (std::size_t i = 0; i < points; ++i) picture[i] = out[i] = source[i] & 0xFFFFFF;
    fill(current, 0, 2 * points * sizeof(std::int16_t));
    w = width;
    h = height;
    return true;
}

void RippleWater::disturb(int x, int y, int radius, int strength) {
    // A surface of fewer than three rows or columns has no inner point.
    if (!bound() || radius <= 0 || w < 3 || h < 3) return;
    radius = radius > kMaxRadius ? kMaxRadius : radius;
    strength = clamp(strength, -kMaxStrength, kMaxStrength);
    // Off the surface (the pointer left the banner while a button was held,
    // or a coordinate from a stray message): nothing to disturb.
    if (x < 0 || y < 0 || x >= w || y >= h) return;

    const int squared = radius * radius;
    const int top = clamp(y - radius, 1, h - 2), bottom = clamp(y + radius, 1, h - 2);
    const int left = clamp(x - radius, 1, w - 2), right = clamp(x + radius, 1, w - 2);
    for (int row = top; row <= bottom; ++row) {
        const int dy = row - y;
        std::int16_t* line = current + static_cast<std::size_t>(row) * w;
        for (int column = left; column <= right; ++column) {
            const int dx = column - x;
            const int distance = dx * dx + dy * dy;
            if (distance >= squared) continue;
            // At most kMaxStrength × kMaxRadius², which fits in an int.
            const int depth = strength * (squared - distance) / squared;
            line[column] = clampHeight(line[column] - depth);
        }
    }
}

void RippleWater::step() {
    if (!bound()) return;
    // The new field is written over the older one: each point becomes half
    // the sum of its four neighbours now, less its own height a step ago.
    if (w >= 3 && h >= 3) {
        for (int row = 1; row < h - 1; ++row) {
            const std::size_t base = static_cast<std::size_t>(row) * w;
            waveRow(current + base, current + base - w, current + base + w, previous + base, w);
        }
    }
    std::int16_t* swap = current;
    current = previous;
    previous = swap;
    refract();
}

void RippleWater::refract() {
    for (int row = 0; row < h; ++row) {
        const std::size_t base = static_cast<std::size_t>(row) * w;
        const Pixel* source = picture + base;
        Pixel* target = out + base;
        if (row == 0 || row == h - 1) {
            for (int column = 0; column < w; ++column) target[column] = source[column];
            continue;
        }
        target[0] = source[0];
        target[w - 1] = source[w - 1];
        // Two passes: where each pixel comes from and how it is lit (many
        // pixels at once), then the look-ups, which cannot be done that way.
        // No shortcut for flat water: on a moving surface the branch would
        // be mispredicted more often than it saves, and a slope of 0 takes
        // the pixel in place, unlit.
        bendRow(current + base, row, w, h, from, light);
        for (int column = 1; column < w - 1; ++column)
            target[column] = shade(picture[from[column]], light[column]);
    }
}

bool RippleWater::calm() const {
    if (!bound()) return true;
    const std::size_t points = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t i = 0; i < points; ++i) {
        if (current[i] != 0 || previous[i] != 0) return false;
    }
    return true;
}

}  // namespace korvan
