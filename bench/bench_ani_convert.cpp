// Converting the whole free data set from sprite containers to PNG files, as
// the asset preparation does on a first start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/legacy/AniFile.h"
#include "support/TestFiles.h"
#include "tools/make_free_data/FreeData.h"

namespace {

// The data set is made once for all runs of the program.
struct DataSet {
    DataSet() {
        FreeData::Summary summary;
        std::string error;
        ok = !root.empty() && FreeData::Generate(root + "/DATA", FreeData::Options(), summary, error);
        containers = summary.containers;
    }
    const fixtures::TempFolder folder{"bench-free-data"};
    const std::string& root = folder.path;
    size_t containers = 0;
    bool ok = false;
};

DataSet& Data() {
    static DataSet data;
    return data;
}

// Every container read, decoded and written as PNG into an empty folder.
void BM_ConvertFreeDataSet(benchmark::State& state) {
    DataSet& data = Data();
    if (!data.ok) {
        state.SkipWithError("could not generate the free data set");
        return;
    }
    size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string sprites = fixtures::MakeTempFolder("bench-sprites");
        state.ResumeTiming();
        uint32_t sum = 0;
        FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        fixtures::RemoveFolder(sprites);
        state.ResumeTiming();
    }
    state.counters["containers"] = static_cast<double>(files);
}
BENCHMARK(BM_ConvertFreeDataSet)->Unit(benchmark::kMillisecond);

// A later start: every PNG exists, the containers are only read for the total.
void BM_RereadFreeDataSet(benchmark::State& state) {
    DataSet& data = Data();
    if (!data.ok) {
        state.SkipWithError("could not generate the free data set");
        return;
    }
    const fixtures::TempFolder folder("bench-sprites");
    const std::string& sprites = folder.path;
    uint32_t sum = 0;
    size_t files = 0;
    FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
    for (auto _ : state) {
        FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RereadFreeDataSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
