// One animation step of the main window's banner (500 × 73): the wave and
// the refraction of the picture. The banner runs 100 steps a second, so a
// step must stay well below its 10 ms tick; the aim is 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/effects/ripple_water.h"

namespace {

using korvan::RippleWater;

void BM_BannerStep(benchmark::State& state) {
    constexpr int kWidth = 500, kHeight = 73;
    std::vector<RippleWater::Pixel> picture(kWidth * kHeight);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<RippleWater::Pixel>(i * 2654435761u) & 0xFFFFFF;
    std::vector<RippleWater::Pixel> storage(RippleWater::storageBytes(kWidth, kHeight) /
                                            sizeof(RippleWater::Pixel));
    RippleWater water;
    water.bind(storage.data(), storage.size() * sizeof(RippleWater::Pixel), kWidth, kHeight,
               picture.data());
    // Water moving everywhere, as after a click and a sweep of the pointer,
    // so that no pixel takes the calm shortcut.
    int step = 0;
    for (auto _ : state) {
        if (step++ % 16 == 0) {
            water.disturb(250, 36, 60, 500);
            for (int x = 10; x < kWidth; x += 40) water.disturb(x, (x / 7) % kHeight, 5, 200);
        }
        water.step();
        benchmark::DoNotOptimize(water.frame()[kWidth * 36 + 250]);
    }
}
BENCHMARK(BM_BannerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
