// Converting the whole free data set from sprite containers to PNG files, as
// the asset preparation does on a first start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/legacy/AniFile.h"
#include "tools/make_free_data/FreeData.h"

namespace {

std::string MakeTemp(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) return std::string();
    return pattern;
}

void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

// The data set is made once for all runs.
struct DataSet {
    DataSet() {
        root = MakeTemp("bench-free-data");
        FreeData::Summary summary;
        std::string error;
        ok = !root.empty() && FreeData::Generate(root + "/DATA", FreeData::Options(), summary, error);
        containers = summary.containers;
    }
    ~DataSet() { RemoveTree(root); }
    std::string root;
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
        std::string sprites = MakeTemp("bench-sprites");
        state.ResumeTiming();
        uint32_t sum = 0;
        FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        RemoveTree(sprites);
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
    std::string sprites = MakeTemp("bench-sprites");
    uint32_t sum = 0;
    size_t files = 0;
    FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
    for (auto _ : state) {
        FreeData::ConvertContainers(data.root + "/DATA/ANI", sprites, sum, files);
        benchmark::DoNotOptimize(sum);
    }
    RemoveTree(sprites);
}
BENCHMARK(BM_RereadFreeDataSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
