// Importing a 256^3 smoke grid through vdblink, against OpenVDB's own read and copyToDense of the
// same file, in the same run.
//
// The file is written once per compression (zip, blosc, and blosc with every voxel active) by
// OpenVDB. Each iteration of a
// comparison runs the baseline (io::File::readGrid, then tools::copyToDense into an x-fastest
// Dense, the layout a frame holds) and the plug-in's ImportFrameVDB one after the other, so both
// see the same machine state; the counters give both times and the plug-in's overhead in percent
// (the target is below 10). BM_OpenVdbDenseZYX is OpenVDB's copy into its default z-fastest
// layout, for reference.
#include <benchmark/benchmark.h>
#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oskloader/plugin.h"
#include "platform/Platform.h"

namespace {

constexpr int kSize = 256;

// A smoke-like density: a soft plume with holes, zero (background) over about a third of the box,
// and values at the box's corners so the active box is the whole 256^3.
float smoke(int x, int y, int z) {
    const float fx = x / float(kSize), fy = y / float(kSize), fz = z / float(kSize);
    const float plume = std::sin(fx * 9.1f + fz * 3.3f) * std::cos(fy * 7.7f - fx * 2.1f) +
                        std::sin(fz * 11.3f + fy * 1.7f) * 0.5f;
    return plume > -0.35f ? (plume + 0.35f) * 0.6f : 0.0f;
}

// The files: 0 zip, 1 blosc, 2 blosc with every voxel active (a fog volume without background).
enum Kind { kZip = 0, kBlosc = 1, kBloscAllActive = 2 };
const char* const kKindNames[] = {"zip", "blosc", "blosc all active"};

std::string writeSmokeFile(int kind) {
    openvdb::initialize();
    const bool blosc = kind != kZip;
    static const char* const kFiles[] = {"/vdblink_bench_zip.vdb", "/vdblink_bench_blosc.vdb",
                                         "/vdblink_bench_blosc_active.vdb"};
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + kFiles[kind];
    openvdb::FloatGrid::Ptr grid = openvdb::gridPtrCast<openvdb::FloatGrid>(
        openvdb::GridBase::createGrid(openvdb::FloatGrid::gridType()));
    grid->setName("density");
    grid->setGridClass(openvdb::GRID_FOG_VOLUME);
    grid->setTransform(openvdb::math::Transform::createLinearTransform(0.1));
    const openvdb::CoordBBox box(openvdb::Coord(0), openvdb::Coord(kSize - 1));
    openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(box);
    for (int z = 0; z < kSize; ++z)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                dense.setValue(x, y, z, smoke(x, y, z) + (kind == kBloscAllActive ? 0.01f : 0.0f));
    for (int c = 0; c < 8; ++c)
        dense.setValue((c & 1) * (kSize - 1), (c >> 1 & 1) * (kSize - 1), (c >> 2) * (kSize - 1),
                       1.0f);
    openvdb::tools::copyFromDense(dense, *grid, 0.0f);
    openvdb::io::File file(path);
    file.setCompression((blosc ? openvdb::io::COMPRESS_BLOSC : openvdb::io::COMPRESS_ZIP) |
                        openvdb::io::COMPRESS_ACTIVE_MASK);
    file.write({grid});
    return path;
}

const std::string& smokeFile(int kind) {
    static const std::string files[] = {writeSmokeFile(kZip), writeSmokeFile(kBlosc),
                                        writeSmokeFile(kBloscAllActive)};
    return files[kind];
}

struct Plugin {
    OskPlugInImportFrameVDBFn import = nullptr;
    Plugin() {
        void* library = osk::platform::loadLibrary(VDBLINK_MODULE);
        if (!library) return;
        auto init = reinterpret_cast<OskPlugInInitializeFn>(
            osk::platform::librarySymbol(library, "Initialize"));
        import = reinterpret_cast<OskPlugInImportFrameVDBFn>(
            osk::platform::librarySymbol(library, "ImportFrameVDB"));
        if (!init || init() != 0) import = nullptr;
    }
};

const Plugin& plugin() {
    static const Plugin p;
    return p;
}

// Read, densify, and release the sparse grid: what is left is the dense array, as the plug-in
// leaves only the frame's channel buffer.
template <openvdb::tools::MemoryLayout Layout>
double baselineSeconds(const std::string& path, float& probe) {
    using DenseT = openvdb::tools::Dense<float, Layout>;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DenseT> dense;
    {
        openvdb::io::File file(path);
        file.open(false);
        openvdb::FloatGrid::Ptr grid =
            openvdb::gridPtrCast<openvdb::FloatGrid>(file.readGrid("density"));
        dense.reset(new DenseT(grid->evalActiveVoxelBoundingBox()));
        openvdb::tools::copyToDense(*grid, *dense);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    probe = dense->data()[12345];
    return seconds;
}

double pluginSeconds(const std::string& path, float& probe) {
    alignas(16) unsigned char frameBytes[2048] = {};
    oskplugin::Frame* frame = reinterpret_cast<oskplugin::Frame*>(frameBytes);
    const oskplugin::GridMapping mapping = {"density", 2, 1.0f, 0, 0};
    int keep = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = plugin().import(path.c_str(), frame, &keep, false, &mapping, 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    float* cells = oskplugin::frameFields(frame).channels[2];
    probe = result == 0 && cells ? cells[12345] : -1.0f;
    delete[] cells;
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_VdbLinkImportVsOpenVdb(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& path = smokeFile(kind);
    if (!plugin().import) {
        state.SkipWithError("vdblink not loaded");
        return;
    }
    // The two alternate which runs first; the overhead is the median of the per-iteration
    // ratios, which a busy machine disturbs less than the ratio of sums.
    std::vector<double> base, mine, ratio;
    float a = 0.0f, b = 0.0f;
    for (auto _ : state) {
        double t0, t1;
        if (base.size() % 2 == 0) {
            t0 = baselineSeconds<openvdb::tools::LayoutXYZ>(path, a);
            t1 = pluginSeconds(path, b);
        } else {
            t1 = pluginSeconds(path, b);
            t0 = baselineSeconds<openvdb::tools::LayoutXYZ>(path, a);
        }
        base.push_back(t0);
        mine.push_back(t1);
        ratio.push_back(t1 / t0);
        state.SetIterationTime(t1);
    }
    if (std::memcmp(&a, &b, sizeof a) != 0) state.SkipWithError("values differ");
    state.counters["openvdb_ms"] = median(base) * 1e3;
    state.counters["vdblink_ms"] = median(mine) * 1e3;
    state.counters["overhead_pct"] = (median(ratio) - 1.0) * 100.0;
    state.SetLabel(kKindNames[kind]);
}
BENCHMARK(BM_VdbLinkImportVsOpenVdb)
    ->Arg(kZip)
    ->Arg(kBlosc)
    ->Arg(kBloscAllActive)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);

void BM_OpenVdbDenseZYX(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& path = smokeFile(kind);
    float probe = 0.0f;
    for (auto _ : state)
        state.SetIterationTime(baselineSeconds<openvdb::tools::LayoutZYX>(path, probe));
    state.SetLabel(kKindNames[kind]);
}
BENCHMARK(BM_OpenVdbDenseZYX)
    ->Arg(kZip)
    ->Arg(kBlosc)
    ->Arg(kBloscAllActive)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
