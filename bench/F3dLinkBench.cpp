// The Field3D plug-in against its baselines, measured in the same run:
//   - ImportFrameF3D of a 160^3 dense float layer (deflated, as Field3D writes it) against one
//     H5Dread of the same dataset into a float buffer, HDF5's own whole-dataset read;
//   - ImportFrameF3D of a 160^3 half vector layer into three channels against one H5Dread of
//     its raw 16-bit values (no conversion, no splitting into channels).
// The plug-in checks the file, inflates chunks itself and splits components; its time should
// stay close to the plain read (ratio about 1 for the float layer).
#include <benchmark/benchmark.h>
#include <hdf5.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Field3dWriter.h"
#include "oskloader/plugin.h"
#include "platform/Platform.h"

namespace {

constexpr int kSide = 160;
constexpr std::int64_t kCells = std::int64_t(kSide) * kSide * kSide;

const std::string& filePath() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "oskbench_f3dlink.f3d").string();
        f3dtest::Field3dWriter w(p);
        const f3dtest::Box box = {0, 0, 0, kSide - 1, kSide - 1, kSide - 1};
        w.nullPartition("fluid.0");
        w.dense("density", box, box, 1, f3dtest::Precision::Float, [](int x, int y, int z, int) {
            double r = std::sqrt((x - 80.0) * (x - 80.0) + (y - 80.0) * (y - 80.0) +
                                 (z - 80.0) * (z - 80.0));
            return r < 70.0 ? 1.0 + std::floor(std::sin(0.1 * x) * std::cos(0.07 * y) * 1000) / 1000
                            : 0.0;
        });
        w.dense("Cd", box, box, 3, f3dtest::Precision::Half,
                [](int x, int y, int, int c) { return ((x + y + c) % 16) * 0.125; });
        return p;
    }();
    return path;
}

struct Plugin {
    OskPlugInImportFrameF3DFn import = nullptr;
    Plugin() {
        void* library = osk::platform::loadLibrary(F3DLINK_PLUGIN_PATH);
        auto init = reinterpret_cast<OskPlugInInitializeFn>(
            osk::platform::librarySymbol(library, "Initialize"));
        import = reinterpret_cast<OskPlugInImportFrameF3DFn>(
            osk::platform::librarySymbol(library, "ImportFrameF3D"));
        if (!init || init() != 0) import = nullptr;
    }
};

const Plugin& plugin() {
    static const Plugin p;
    return p;
}

void importLayers(benchmark::State& state, const std::vector<oskplugin::GridMapping>& mappings) {
    const std::string& path = filePath();
    if (!plugin().import) {
        state.SkipWithError("f3dlink did not load");
        return;
    }
    alignas(16) unsigned char frame[1024];
    for (auto _ : state) {
        std::memset(frame, 0, sizeof frame);
        auto* f = reinterpret_cast<oskplugin::Frame*>(frame);
        int r = plugin().import(path.c_str(), f, false, mappings.data(),
                                static_cast<int>(mappings.size()));
        if (r != 0) state.SkipWithError("import failed");
        oskplugin::FrameFields fields = oskplugin::frameFields(f);
        for (int k = 0; k < oskplugin::kChannelCount; ++k) delete[] fields.channels[k];
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

template <class T>
void readWhole(benchmark::State& state, const char* dataset, hid_t memoryType, std::int64_t n) {
    const std::string& path = filePath();
    for (auto _ : state) {
        // A fresh buffer per frame, as the import allocates fresh channels.
        std::unique_ptr<T[]> buffer(new T[static_cast<std::size_t>(n)]);
        hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        hid_t d = H5Dopen2(file, dataset, H5P_DEFAULT);
        if (H5Dread(d, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.get()) < 0)
            state.SkipWithError("H5Dread failed");
        H5Dclose(d);
        H5Fclose(file);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

void BM_DenseFloatImport(benchmark::State& state) {
    importLayers(state, {{"density", 2, 1.0f, 0, 0}});
}
void BM_DenseFloatBaselineH5Dread(benchmark::State& state) {
    readWhole<float>(state, "fluid.0/density/data", H5T_NATIVE_FLOAT, kCells);
}
void BM_HalfVectorImport(benchmark::State& state) {
    importLayers(state,
                 {{"Cd(x)", 7, 1.0f, 0, 0}, {"Cd(y)", 8, 1.0f, 0, 0}, {"Cd(z)", 9, 1.0f, 0, 0}});
}
void BM_HalfVectorBaselineRawH5Dread(benchmark::State& state) {
    readWhole<std::int16_t>(state, "fluid.0/Cd/data", H5T_NATIVE_INT16, 3 * kCells);
}

BENCHMARK(BM_DenseFloatImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseFloatBaselineH5Dread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfVectorImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfVectorBaselineRawH5Dread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
