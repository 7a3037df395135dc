// Time to build each game font's atlas (the loading screen builds one per
// frame, so each should stay well under a 16 ms frame). Run from the build:
//   tests/drawing_font_atlas_benchmark
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "drawing/FreetypeFontAtlas.h"
#include "helper/FilePath.h"

namespace {

const std::string fontDir = std::string(VQ_BINARY_DIR) + "/bin/fonts/";

void buildAtlas(benchmark::State& state, const char* file, float size) {
    if (!std::ifstream(fontDir + file)) {
        state.SkipWithError("League Gothic not fetched (tools/fetch-fonts.sh)");
        return;
    }
    const std::wstring path = FilePath::fromSystemPath(fontDir + file).str();
    for (auto _ : state) {
        GlyphMap glyphs;
        std::shared_ptr<FontAtlas> atlas = FreetypeFontAtlas::creator.create(path, size, glyphs, L"Bench");
        benchmark::DoNotOptimize(atlas->data);
        delete[] atlas->data;
    }
}

}  // namespace

BENCHMARK_CAPTURE(buildAtlas, TimeFont_Regular_64, "LeagueGothic-Regular.ttf", 64.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(buildAtlas, ScoreFont_Regular_128, "LeagueGothic-Regular.ttf", 128.0f)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(buildAtlas, AnnounceFont_Italic_144, "LeagueGothic-Italic.ttf", 144.0f)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
