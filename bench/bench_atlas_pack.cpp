// Packing the atlases of all 51 animation sets (a base and a player-colour
// atlas each), with the options the animation sets use: cell size 2, border 2,
// and either power-of-two growth with the square resize (cards without
// non-power-of-two textures) or neither (the usual case). The pictures are
// made here with the sizes of cropped sprite frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/render/TextureAtlas_WithCompiledRGBA.h"

namespace {

struct Picture {
    uint32_t width, height;
    std::vector<uint8_t> pixels;
};

struct AnimationSet {
    std::vector<Picture> layers[2];  // base, player colour
};

// Frame counts and size ranges of the 51 sets: deaths, walking (with and
// without a bomb), kicking, punching, bombs, flames, the warnings before death.
struct SetKind {
    int sets, frames;
    uint32_t minSide, maxSide;
    bool colourLayer;
};
const SetKind kKinds[] = {
    {17, 20, 40, 110, true}, {4, 10, 30, 64, true},  {4, 10, 30, 64, true}, {4, 8, 30, 70, true},
    {4, 8, 30, 70, true},    {3, 10, 30, 46, false}, {9, 8, 30, 46, false}, {6, 10, 30, 64, true},
};

std::vector<AnimationSet> MakeSets() {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t lo, uint32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (seed >> 8) % (hi - lo + 1);
    };
    std::vector<AnimationSet> sets;
    for (const SetKind& kind : kKinds)
        for (int s = 0; s < kind.sets; ++s) {
            AnimationSet set;
            for (int f = 0; f < kind.frames; ++f)
                for (int layer = 0; layer < (kind.colourLayer ? 2 : 1); ++layer) {
                    Picture p;
                    p.width = next(kind.minSide, kind.maxSide);
                    p.height = next(kind.minSide, kind.maxSide);
                    p.pixels.assign(size_t(p.width) * p.height * 4, uint8_t(f * 7 + layer));
                    set.layers[layer].push_back(std::move(p));
                }
            sets.push_back(std::move(set));
        }
    return sets;
}

void PackAll(benchmark::State& state, bool powerOfTwoCard) {
    const std::vector<AnimationSet> sets = MakeSets();
    if (sets.size() != 51) state.SkipWithError("expected 51 animation sets");
    size_t pictures = 0;
    for (const AnimationSet& set : sets) pictures += set.layers[0].size() + set.layers[1].size();
    for (auto _ : state) {
        uint64_t atlasPixels = 0;
        for (const AnimationSet& set : sets)
            for (const std::vector<Picture>& layer : set.layers) {
                if (layer.empty()) continue;
                Orvel::TextureAtlas_WithCompiledRGBA atlas;
                atlas.cellSize = 2;
                atlas.border = 2;
                atlas.growMode = Orvel::AtlasGrowSmallerSide;
                atlas.extrude = false;
                atlas.resizeMode = powerOfTwoCard ? Orvel::AtlasResizeLowerSquare : Orvel::AtlasResizeNone;
                atlas.growPowerOfTwo = powerOfTwoCard;
                for (const Picture& p : layer) atlas.Add(p.pixels.data(), p.width, p.height);
                if (!atlas.Pack()) state.SkipWithError("an animation set did not fit");
                atlasPixels += uint64_t(atlas.compiledWidth) * atlas.compiledHeight;
            }
        benchmark::DoNotOptimize(atlasPixels);
    }
    state.counters["pictures"] = double(pictures);
}

void BM_PackAllAnimationSets(benchmark::State& state) { PackAll(state, false); }
void BM_PackAllAnimationSetsPowerOfTwo(benchmark::State& state) { PackAll(state, true); }

BENCHMARK(BM_PackAllAnimationSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAllAnimationSetsPowerOfTwo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
