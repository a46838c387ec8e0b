#include "core/effects/ripple_water.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korvan {
namespace {

using Pixel = RippleWater::Pixel;

// A surface with its own storage and a picture in which every pixel is
// different, so that any pixel taken from elsewhere shows.
struct Pond {
    Pond(int width, int height)
        : picture(static_cast<std::size_t>(width) * height),
          storage(RippleWater::storageBytes(width, height) / sizeof(Pixel) + 1) {
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<Pixel>(0x40 + i % 97) << 16 |
                         static_cast<Pixel>(0x40 + i % 89) << 8 | 0x80;
        ok = water.bind(storage.data(), storage.size() * sizeof(Pixel), width, height,
                        picture.data());
    }
    Pixel at(int x, int y) const { return water.frame()[y * water.width() + x]; }
    Pixel pictureAt(int x, int y) const { return picture[y * water.width() + x]; }
    // Pixels of the frame that differ from the picture.
    std::vector<std::pair<int, int>> changed() const {
        std::vector<std::pair<int, int>> points;
        for (int y = 0; y < water.height(); ++y)
            for (int x = 0; x < water.width(); ++x)
                if (at(x, y) != pictureAt(x, y)) points.emplace_back(x, y);
        return points;
    }

    std::vector<Pixel> picture;
    std::vector<Pixel> storage;
    RippleWater water;
    bool ok = false;
};

TEST(RippleWater, RefusesSizesAndStorageItCannotUse) {
    EXPECT_EQ(RippleWater::storageBytes(0, 73), 0u);
    EXPECT_EQ(RippleWater::storageBytes(500, -1), 0u);
    EXPECT_EQ(RippleWater::storageBytes(RippleWater::kMaxSide + 1, 1), 0u);
    EXPECT_EQ(RippleWater::storageBytes(500, 73), 500u * 73 * 12 + 500u * 8);

    std::vector<Pixel> picture(500 * 73);
    std::vector<Pixel> storage(500 * 73 * 3 + 500 * 2);
    RippleWater water;
    EXPECT_FALSE(
        water.bind(storage.data(), storage.size() * sizeof(Pixel) - 1, 500, 73, picture.data()));
    EXPECT_FALSE(water.bound());
    EXPECT_EQ(water.frame(), nullptr);
    EXPECT_FALSE(water.bind(storage.data(), storage.size() * sizeof(Pixel), 500, 73, nullptr));
    // An unbound surface takes disturbances and steps without touching memory.
    water.disturb(10, 10, 5, 200);
    water.step();
    EXPECT_TRUE(water.calm());
    ASSERT_TRUE(
        water.bind(storage.data(), storage.size() * sizeof(Pixel), 500, 73, picture.data()));
    EXPECT_TRUE(water.bound());
}

TEST(RippleWater, CalmWaterShowsThePicture) {
    Pond pond(40, 20);
    ASSERT_TRUE(pond.ok);
    for (int i = 0; i < 3; ++i) pond.water.step();
    EXPECT_TRUE(pond.water.calm());
    EXPECT_TRUE(pond.changed().empty());
}

TEST(RippleWater, ASplashStaysNearItsCentreAndSpreadsOnePixelAStep) {
    Pond pond(101, 61);
    ASSERT_TRUE(pond.ok);
    pond.water.disturb(50, 30, 5, 200);
    EXPECT_FALSE(pond.water.calm());
    pond.water.step();
    auto changed = pond.changed();
    ASSERT_FALSE(changed.empty());
    // Radius 5, one step of spreading, one pixel of slope around that and
    // the slope's bending of the view.
    for (auto [x, y] : changed) {
        EXPECT_LE(std::abs(x - 50), 7) << x << "," << y;
        EXPECT_LE(std::abs(y - 30), 7) << x << "," << y;
    }
    // Later the ring has moved outwards.
    for (int i = 0; i < 15; ++i) pond.water.step();
    int farthest = 0;
    for (auto [x, y] : pond.changed()) farthest = std::max(farthest, std::abs(x - 50));
    EXPECT_GT(farthest, 12);
}

TEST(RippleWater, WavesDieDownAndTheEdgeNeverMoves) {
    Pond pond(60, 30);
    ASSERT_TRUE(pond.ok);
    pond.water.disturb(30, 15, 60, 500);
    pond.water.disturb(1, 1, 10, 32767);
    for (int i = 0; i < 50; ++i) {
        pond.water.step();
        for (auto [x, y] : pond.changed())
            ASSERT_TRUE(x > 0 && y > 0 && x < 59 && y < 29) << x << "," << y << " step " << i;
    }
    for (int i = 0; i < 3000 && !pond.water.calm(); ++i) pond.water.step();
    EXPECT_TRUE(pond.water.calm());
    EXPECT_TRUE(pond.changed().empty());
}

TEST(RippleWater, DisturbancesOffTheSurfaceOrOutOfBoundsAreHarmless) {
    Pond pond(50, 20);
    ASSERT_TRUE(pond.ok);
    struct Case {
        int x, y, radius, strength;
    };
    // Off the surface (a low word of 65535 is a pointer left of the box),
    // no radius: nothing happens.
    const Case nothing[] = {{-1, 5, 5, 200},  {50, 5, 5, 200},  {65535, 5, 5, 200},
                            {10, -3, 5, 200}, {10, 20, 5, 200}, {10, 10, 0, 200},
                            {10, 10, -4, 200}};
    for (const Case& c : nothing) pond.water.disturb(c.x, c.y, c.radius, c.strength);
    pond.water.step();
    EXPECT_TRUE(pond.water.calm());
    // Huge values are clamped instead of overflowing.
    pond.water.disturb(25, 10, INT_MAX, INT_MAX);
    pond.water.disturb(25, 10, 65535, INT_MIN);
    pond.water.disturb(0, 0, 3, 100);  // the corner: clipped to the interior
    for (int i = 0; i < 5; ++i) pond.water.step();
    EXPECT_FALSE(pond.water.calm());
}

TEST(RippleWater, TinySurfacesHaveNoInteriorToMove) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 9}, std::pair{9, 2}}) {
        Pond pond(w, h);
        ASSERT_TRUE(pond.ok);
        pond.water.disturb(0, 0, 5, 500);
        pond.water.step();
        EXPECT_TRUE(pond.water.calm());
        EXPECT_TRUE(pond.changed().empty());
    }
}

}  // namespace
}  // namespace korvan
