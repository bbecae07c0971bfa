// Decoding speed of the grid codec against memcpy of the output, zlib inflate of the raw floats
// and the literal decoder, all measured in the same run. Prints a summary of each benchmark's
// time as a multiple of memcpy of the same output, and the record sizes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FieldGenerator.h"
#include "codec/BlockExpansion.h"
#include "codec/SGCompressor.h"
#include "jobs/StdThreadManager.h"
#include "reference/LiteralCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The n^3 samples are kept with x varying fastest, then y, then z, so n * n consecutive values
// make one z layer. encodeSlab relies on that when it is handed a pointer into the middle.
struct Field {
    int n = 0;
    std::vector<float> values;
    std::int64_t count() const { return std::int64_t(values.size()); }
};

// Fields are generated on first request and cached under keys such as "smoke128". The returned
// reference stays valid while other fields are added, because std::map does not move its elements
// on insertion. Every kind other than "smoke" yields the velocity field.
const Field& field(const std::string& kind, int n) {
    static std::map<std::string, Field> fields;
    std::string key = kind + std::to_string(n);
    auto it = fields.find(key);
    if (it != fields.end()) return it->second;
    Field f;
    f.n = n;
    f.values = kind == "smoke" ? osk::bench::smokeField(n) : osk::bench::velocityField(n);
    return fields.emplace(key, std::move(f)).first->second;
}

// Takes z apart from x and y so that record() can encode a thin slab of a cube. The bytes are
// copied out because the output array belongs to the local codec and goes away with it.
Bytes encodeSlab(const float* values, std::int32_t x, std::int32_t y, std::int32_t z, int bits,
                 int passes) {
    SGCompressor<3> codec;
    const std::int32_t dims[] = {x, y, z};
    codec.Compress(values, dims, bits, 0.0f, passes);
    const auto& out = codec.outputBytes();
    return Bytes(out.Data(), out.Data() + out.Count());
}

// Builds a record once per combination of arguments, outside the timed loops. With zones == 0 the
// cube is one plain record; otherwise it is cut along z into slabs encoded independently, stored
// behind a table of start cells and a table of byte offsets.
const Bytes& record(const std::string& kind, int n, int bits, int passes, int zones = 0) {
    static std::map<std::string, Bytes> records;
    std::string key = kind + "/" + std::to_string(n) + "/" + std::to_string(bits) + "/" +
                      std::to_string(passes) + "/" + std::to_string(zones);
    auto it = records.find(key);
    if (it != records.end()) return it->second;
    const Field& f = field(kind, n);
    Bytes r;
    if (zones == 0) {
        r = encodeSlab(f.values.data(), n, n, n, bits, passes);
    } else {
        std::vector<Bytes> slabs;
        for (int k = 0; k < zones; ++k) {
            // Each slab ends where the next begins, so the slabs cover all n layers even when n is
            // not a multiple of zones. With n = 128 and zones = 16, slab 3 spans layers 24 to 31.
            int z0 = n * k / zones, z1 = n * (k + 1) / zones;
            slabs.push_back(
                encodeSlab(f.values.data() + std::size_t(z0) * n * n, n, n, z1 - z0, bits, passes));
        }
        // Writes the low byte first, whatever the byte order of the machine.
        auto put32 = [&](std::uint32_t v) {
            for (int b = 0; b < 4; ++b) r.push_back(std::uint8_t(v >> (8 * b)));
        };
        // Two fixed bytes are followed by the zone count in 16 bits, low byte first: 16 zones give
        // 0x10, 0x00.
        r = {0x02, 0xFC, std::uint8_t(zones), std::uint8_t(zones >> 8)};
        // The first table holds the index of each slab's first cell. For n = 256 and 16 zones,
        // slab 1 starts at 256 * 256 * 16 = 1048576. The product is formed in 64 bits before it is
        // narrowed.
        for (int k = 0; k < zones; ++k) put32(std::uint32_t(std::int64_t(n) * n * (n * k / zones)));
        // Offsets count from the first slab's first byte, not from the start of the record. Slab 0
        // is at 0, which for 16 zones is byte 4 + 2 * 16 * 4 = 132 of the record.
        std::uint32_t at = 0;
        for (const Bytes& s : slabs) {
            put32(at);
            at += std::uint32_t(s.size());
        }
        for (const Bytes& s : slabs) r.insert(r.end(), s.begin(), s.end());
    }
    return records.emplace(key, std::move(r)).first->second;
}

// One output buffer per size, touched once so that no run pays for page faults.
float* output(std::int64_t count) {
    // Benchmarks with the same cell count share one buffer, so each finds in it what the previous
    // one left.
    static std::map<std::int64_t, std::unique_ptr<float[]>> buffers;
    auto& b = buffers[count];
    if (!b) {
        b.reset(new float[std::size_t(count) + 4]);
        std::memset(b.get(), 0, std::size_t(count + 4) * 4);
    }
    return b.get();
}

// Counts the decoded floats rather than the stored bytes, so the throughput of every decoder is
// comparable with that of memcpy.
void setOutput(benchmark::State& state, std::int64_t count) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * count * 4);
}

// The run that main() divides by. One per size serves both kinds of field, since the same number
// of bytes is copied either way.
void memcpyBench(benchmark::State& state, int n) {
    const Field& f = field("smoke", n);
    float* out = output(f.count());
    for (auto _ : state) {
        std::memcpy(out, f.values.data(), std::size_t(f.count()) * 4);
        // Makes the compiler treat the written memory as read, so the copy cannot be dropped as
        // dead.
        benchmark::ClobberMemory();
    }
    setOutput(state, f.count());
}

void zlibBench(benchmark::State& state, const std::string& kind, int n) {
    const Field& f = field(kind, n);
    static std::map<std::string, Bytes> packed;
    Bytes& z = packed[kind + std::to_string(n)];
    // The library may call this function several times while it settles on an iteration count; the
    // cached entry keeps the slow compression to one run per field.
    if (z.empty()) {
        uLongf size = compressBound(uLong(f.count() * 4));
        z.resize(size);
        compress2(z.data(), &size, reinterpret_cast<const Bytef*>(f.values.data()),
                  uLong(f.count() * 4), Z_DEFAULT_COMPRESSION);
        // compress2 has replaced the bound in size with the real length. Without this cut, the
        // inflate input and size_fraction would both include the unused tail.
        z.resize(size);
    }
    float* out = output(f.count());
    for (auto _ : state) {
        // uncompress reads the capacity from size and writes the decoded length back, so it is set
        // anew for each call.
        uLongf size = uLongf(f.count() * 4);
        uncompress(reinterpret_cast<Bytef*>(out), &size, z.data(), uLong(z.size()));
        benchmark::ClobberMemory();
    }
    setOutput(state, f.count());
    state.counters["size_fraction"] = double(z.size()) / double(f.count() * 4);
}

void decodeBench(benchmark::State& state, const std::string& kind, int n, int bits, int passes,
                 int zones, bool threaded, bool literal) {
    const Field& f = field(kind, n);
    const Bytes& r = record(kind, n, bits, passes, zones);
    float* out = output(f.count());
    // Declared before the codec that may hold a pointer to it, so it is destroyed after the codec.
    ZUtils::StdThreadManager manager;
    // One codec serves all iterations, which keeps its construction out of the measured time. A
    // null manager is the single-threaded case.
    SGCompressor<3> codec(threaded ? &manager : nullptr);
    bool ok = true;
    for (auto _ : state) {
        ok = literal ? osk::literal::decompressSingle<3>(r.data(), std::int64_t(r.size()), out,
                                                         f.count())
                     : codec.Decompress(r.data(), std::int64_t(r.size()), out, f.count());
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("decode failed");
    setOutput(state, f.count());
    state.counters["size_fraction"] = double(r.size()) / double(f.count() * 4);
}

// The stages on their own: entropy decoding into the integers, integration, conversion.
void stageBench(benchmark::State& state, const std::string& kind, int n, int stage) {
    const Field& f = field(kind, n);
    const Bytes& r = record(kind, n, 16, 1);
    float* out = output(f.count());
    // The integer and float stages work on the same buffer. Stages 1 and 2 run in place on
    // whatever it holds, over and over, so they measure the work and yield no meaningful field.
    std::uint32_t* ints = reinterpret_cast<std::uint32_t*>(out);
    const std::int64_t dims[] = {n, n, n};
    EntropyCoder coder;
    for (auto _ : state) {
        if (stage == 0) {
            // The entropy-coded data is taken from byte 28 of the record, and the length shrinks
            // by as much. This fits the plain records asked for above, made with zones left at 0,
            // not the zoned ones that begin with tables.
            coder.InitDecoder(r.data() + 28, std::int64_t(r.size()) - 28, f.count());
            coder.DecodeAndExpand(reinterpret_cast<std::int32_t*>(out), f.count(), 0);
        } else if (stage == 1) {
            osk::codec::integrateBlock<3>(ints, dims, 1);
        } else {
            osk::codec::convertBlock(out, f.count(), 0.5f, 0.25f);
        }
        benchmark::ClobberMemory();
    }
    setOutput(state, f.count());
}

void encodeBench(benchmark::State& state, const std::string& kind, int n) {
    const Field& f = field(kind, n);
    SGCompressor<3> codec;
    const std::int32_t dims[] = {n, n, n};
    for (auto _ : state) benchmark::DoNotOptimize(codec.Compress(f.values.data(), dims, 16, 0, 1));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * f.count() * 4);
}

// Collects each run's real time per iteration, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Both maps are keyed by the full benchmark name, which main() uses to pair a time with its
    // size fraction.
    std::map<std::string, double> times;
    std::map<std::string, double> fractions;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            auto it = run.counters.find("size_fraction");
            if (it != run.counters.end()) fractions[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void registerAll() {
    using benchmark::RegisterBenchmark;
    // Each name carries its size as "/128" or "/256", which main() searches for, so a new size
    // needs a change there too. Wall time is used throughout, because work done on other threads
    // would not show in the main thread's CPU time.
    for (int n : {128, 256}) {
        std::string sz = "/" + std::to_string(n);
        RegisterBenchmark(("memcpy" + sz).c_str(), memcpyBench, n)->UseRealTime();
        RegisterBenchmark(("zlib_inflate/smoke" + sz).c_str(), zlibBench, "smoke", n)
            ->UseRealTime();
        RegisterBenchmark(("zlib_inflate/velocity" + sz).c_str(), zlibBench, "velocity", n)
            ->UseRealTime();
        RegisterBenchmark(("literal/smoke" + sz + "/16/1").c_str(), decodeBench, "smoke", n, 16, 1,
                          0, false, true)
            ->UseRealTime();
        for (const char* kind : {"smoke", "velocity"})
            for (int bits : {8, 16})
                for (int passes : {0, 1, 2, 3}) {
                    std::string name = std::string("decode/") + kind + sz + "/" +
                                       std::to_string(bits) + "/" + std::to_string(passes);
                    RegisterBenchmark(name.c_str(), decodeBench, kind, n, bits, passes, 0, false,
                                      false)
                        ->UseRealTime();
                }
        // Both variants decode the same cached 16-zone record, so their difference is the effect
        // of the thread manager alone.
        for (const char* kind : {"smoke", "velocity"}) {
            std::string zoned = std::string("zoned16/") + kind + sz + "/16/1";
            RegisterBenchmark((zoned + "/caller").c_str(), decodeBench, kind, n, 16, 1, 16, false,
                              false)
                ->UseRealTime();
            RegisterBenchmark((zoned + "/threads").c_str(), decodeBench, kind, n, 16, 1, 16, true,
                              false)
                ->UseRealTime();
        }
        // The position in this array is the stage number that stageBench switches on.
        const char* stages[] = {"entropy", "integration", "conversion"};
        for (const char* kind : {"smoke", "velocity"})
            for (int s = 0; s < 3; ++s)
                RegisterBenchmark((std::string("stage/") + stages[s] + "/" + kind + sz).c_str(),
                                  stageBench, kind, n, s)
                    ->UseRealTime();
        for (const char* kind : {"smoke", "velocity"})
            RegisterBenchmark((std::string("encode/") + kind + sz + "/16/1").c_str(), encodeBench,
                              kind, n)
                ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime as a multiple of memcpy of the same output (record size / raw floats):\n");
    for (const auto& [name, t] : reporter.times) {
        std::string n = name.find("/128") != std::string::npos ? "128" : "256";
        // UseRealTime() appends "/real_time" to the name. So "decode/smoke/128/8/1/real_time" is
        // divided by "memcpy/128/real_time"; 6 ms against 2 ms prints as 3.00x.
        auto base = reporter.times.find("memcpy/" + n + "/real_time");
        // A command-line filter can leave the memcpy run out; its size then has no rows in the
        // summary.
        if (base == reporter.times.end() || base->second <= 0) continue;
        // Only the zlib and decoding runs set size_fraction; the others print without it.
        auto fr = reporter.fractions.find(name);
        if (fr != reporter.fractions.end())
            std::printf("  %-44s %7.2fx   (%.4f)\n", name.c_str(), t / base->second, fr->second);
        else
            std::printf("  %-44s %7.2fx\n", name.c_str(), t / base->second);
    }
    benchmark::Shutdown();
    return 0;
}
