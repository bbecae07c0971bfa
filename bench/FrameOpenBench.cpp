// The frame layer against its baselines, measured in the same run:
//   - opening a frame with newIOsk (from the page cache) against one fread of the same file;
//   - the first channelData of a 256^3 channel against the codec's own decode of the same
//     record into a fresh buffer.
// The frame layer should add no measurable cost over the read and the codec.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/SGCompressor.h"
#include "oskloader/oskloader.h"

namespace {

constexpr int kSide = 256;
constexpr std::int64_t kCells = std::int64_t(kSide) * kSide * kSide;

void put32(std::string& out, std::int32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// A smooth smoke-like field coded with the grid encoder (8 bits, two differencing passes).
const std::string& codedRecord() {
    static const std::string record = [] {
        std::vector<float> values(static_cast<std::size_t>(kCells));
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    values[(std::size_t(z) * kSide + y) * kSide + x] =
                        0.5f + 0.5f * std::sin(0.05f * x) * std::cos(0.03f * y + 0.02f * z);
        SGCompressor<3> codec;
        std::int32_t dims[3] = {kSide, kSide, kSide};
        std::int64_t n = codec.Compress(values.data(), dims, 8, 0.0f, 2);
        return std::string(codec.outputBytes().Data(), static_cast<std::size_t>(n));
    }();
    return record;
}

// A plain-layout frame file holding the record as channel 2.
const std::string& framePath() {
    static const std::string path = [] {
        std::string record = codedRecord();
        record.resize((record.size() + 3) / 4 * 4, '\0');
        std::string bytes = "OSKA";
        put32(bytes, 1);
        put32(bytes, 1 << 2);
        put32(bytes, 3);
        for (int a = 0; a < 3; ++a) put32(bytes, kSide);
        put32(bytes, static_cast<std::int32_t>(2 + record.size() / 4));
        put32(bytes, 2);
        put32(bytes, static_cast<std::int32_t>(record.size() / 4));
        bytes += record;
        put32(bytes, 0);
        std::string p = (std::filesystem::temp_directory_path() / "oskbench_frame.osk").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void BM_ReadFileWithFread(benchmark::State& state) {
    const std::string& path = framePath();
    std::vector<char> buffer(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_ReadFileWithFread);

void BM_OpenFrameWithNewIOsk(benchmark::State& state) {
    const std::string& path = framePath();
    for (auto _ : state) {
        IOsk* frame = newIOsk(path.c_str());
        if (!frame) {
            state.SkipWithError("the frame does not open");
            break;
        }
        deleteIOsk(frame);  // the last reference: the next request loads again
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_OpenFrameWithNewIOsk);

void BM_CodecDecodeIntoFreshBuffer(benchmark::State& state) {
    const std::string& record = codedRecord();
    for (auto _ : state) {
        float* out = new float[kCells + 4];
        SGCompressor<3> codec;
        bool ok = codec.Decompress(record.data(), static_cast<std::int64_t>(record.size()), out,
                                   kCells + 4);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out[kCells - 1]);
        delete[] out;
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_CodecDecodeIntoFreshBuffer)->Unit(benchmark::kMillisecond);

void BM_FirstChannelData(benchmark::State& state) {
    const std::string& path = framePath();
    for (auto _ : state) {
        state.PauseTiming();
        IOsk* frame = newIOsk(path.c_str());
        state.ResumeTiming();
        const float* smoke = frame ? frame->channelData(2) : nullptr;
        benchmark::DoNotOptimize(smoke ? smoke[kCells - 1] : 0.0f);
        state.PauseTiming();
        if (frame) deleteIOsk(frame);
        state.ResumeTiming();
        if (!smoke) {
            state.SkipWithError("the channel does not decode");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_FirstChannelData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
