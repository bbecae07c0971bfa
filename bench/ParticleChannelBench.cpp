// Particle channels of one million particles: decoding each channel by each stored method,
// against a plain copy of the decoded bytes and a zlib inflate of the same bytes, measured in the
// same run; and finding every particle of a shuffled group by its ID.
//
// Every decode writes into a freshly sized buffer, as the group's first access does; the copy
// and inflate baselines do the same, so page faults weigh equally on both sides.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cachefile/ParticleChannelEncoder.h"
#include "codec/SGCompressor.h"
#include "frame/PGroup.h"
#include "particles/BitPlanes.h"

namespace {

using Group = MirelanFrameData::PGroup;
constexpr std::int32_t kParticles = 1000000;
const int kChannels[] = {0, 1, 10};  // position, velocity, ID

// Decoded bytes of a plausible particle set: a jet of particles moving along smooth paths,
// velocities that vary slowly from particle to particle, IDs ascending with gaps.
const std::string& decodedBytes(int channel) {
    // The engine is seeded anew for each channel, so a channel's contents do not depend on which
    // channels were requested earlier.
    static std::map<int, std::string> cache;
    auto found = cache.find(channel);
    if (found != cache.end()) return found->second;
    std::mt19937 random(17);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::string bytes;
    if (channel == 10) {
        std::vector<std::int64_t> ids(kParticles);
        std::int64_t id = 1 << 20;
        // Each ID exceeds the one before by 1 to 3, so IDs are unique and ascending; the first
        // lies between 1048577 and 1048579.
        for (auto& v : ids) v = id += 1 + static_cast<std::int64_t>(random() % 3);
        bytes.assign(reinterpret_cast<const char*>(ids.data()), ids.size() * 8);
    } else {
        std::vector<float> values(3 * static_cast<std::size_t>(kParticles));
        for (std::int32_t i = 0; i < kParticles; ++i) {
            // t runs from 0 to about 100 over the million particles, so neighbours differ little
            // beyond the noise. The third component climbs from 0 to half the scale: about 10 for
            // positions, 1.5 for velocities.
            const float t = static_cast<float>(i) * 1e-4f;
            const float scale = channel == 0 ? 20.0f : 3.0f;
            values[3 * i] = scale * std::sin(t) + 0.05f * noise(random);
            values[3 * i + 1] = scale * std::cos(0.7f * t) + 0.05f * noise(random);
            values[3 * i + 2] = 0.5f * scale * t / 100.0f + 0.05f * noise(random);
        }
        // Three floats per particle make 12,000,000 bytes here, against 8,000,000 for the 64-bit
        // IDs.
        bytes.assign(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    }
    return cache.emplace(channel, std::move(bytes)).first->second;
}

// Encodes each pair of channel and method once and caches the result. An empty string means the
// encoder produced nothing, which BM_DecodeChannel checks before it starts timing.
const std::string& storedBytes(int channel, int method) {
    static std::map<std::pair<int, int>, std::string> cache;
    auto key = std::make_pair(channel, method);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const std::string& decoded = decodedBytes(channel);
    const int words = Group::wordsOf(channel);
    std::string stored;
    if ((method == 2 || method == 3) && channel != 10) {
        // Float channels in coded records: 16 bits over the channel's range, one pass (IDs are
        // no floats and keep their bits in raw records).
        std::vector<float> values(decoded.size() / 4);
        std::memcpy(values.data(), decoded.data(), decoded.size());
        // Method 3 keeps each component together: all first components, then all second, then all
        // third. Component 1 of particle 5 moves from index 16 to index 1000005. Method 2 codes
        // the values in particle order.
        if (method == 3) {
            std::vector<float> particleMajor = values;
            for (std::int64_t i = 0; i < kParticles; ++i)
                for (int k = 0; k < words; ++k)
                    values[k * kParticles + i] = particleMajor[i * words + k];
        }
        // The whole channel is coded as a single line of 3,000,000 values, whichever order they
        // are in.
        SGCompressor<1> codec;
        const std::int32_t dims[1] = {static_cast<std::int32_t>(values.size())};
        const std::int64_t length = codec.Compress(values.data(), dims, 16, 0.0f, 1);
        stored.assign(codec.outputBytes().Data(), static_cast<std::size_t>(length));
    } else {
        CodecSettings settings;
        settings.bits = 32;
        ByteArray out;
        encodeParticleChannel(method, words, kParticles, decoded.data(), out, settings);
        stored.assign(out.Data(), static_cast<std::size_t>(out.Count()));
    }
    return cache.emplace(key, std::move(stored)).first->second;
}

// The throughput counts decoded bytes, so methods that store different amounts can be compared
// directly. A stored/decoded value below 1 means that the stored form is smaller.
void report(benchmark::State& state, std::int64_t decodedLength, std::int64_t storedLength) {
    state.SetBytesProcessed(state.iterations() * decodedLength);
    state.counters["stored/decoded"] =
        static_cast<double>(storedLength) / static_cast<double>(decodedLength);
}

// Times decompressChannel alone. The record is put back into its undecoded state before every
// iteration, with the clock stopped.
void BM_DecodeChannel(benchmark::State& state) {
    const int channel = static_cast<int>(state.range(0));
    const int method = static_cast<int>(state.range(1));
    const std::string& stored = storedBytes(channel, method);
    if (stored.empty()) {
        state.SkipWithError("the encoder made nothing");
        return;
    }
    Group group;
    group.count = kParticles;
    auto& record = *group.recordFor(channel);
    for (auto _ : state) {
        state.PauseTiming();
        // Destroying the array and constructing an empty one in its place drops the last
        // iteration's buffer. Merely reusing it would let later decodes write into memory already
        // paged in, unlike the copy and inflate baselines.
        record.decoded.~iArray();
        new (&record.decoded) iArray<char, std::int64_t, 0>(0, 4);
        // Clears the mark of a finished decode, so the channel does not enter this iteration as
        // already decoded.
        record.ready.store(false);
        record.method = method;
        // The stored bytes are copied in again each time, so the measurement does not depend on
        // what a decode does with them.
        record.compressed.SetSize(static_cast<std::int64_t>(stored.size()), nullptr, true);
        std::memcpy(record.compressed.Data(), stored.data(), stored.size());
        state.ResumeTiming();
        if (!group.decompressChannel(channel, true)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(record.decoded.Data());
    }
    // A spot check of the first 16 bytes: two IDs, or one particle and the first component of the
    // next. Methods 2 and 3 are left out because their 16-bit coding of the float channels does
    // not return the exact bits.
    if (std::memcmp(record.decoded.Data(), decodedBytes(channel).data(), 16) != 0 && method != 2 &&
        method != 3)
        state.SkipWithError("decoded bytes differ");
    report(state, static_cast<std::int64_t>(decodedBytes(channel).size()),
           static_cast<std::int64_t>(stored.size()));
}

void BM_CopyDecodedBytes(benchmark::State& state) {
    const std::string& decoded = decodedBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop on purpose: allocation and page faults are part of the time,
        // as they are for the decode.
        iArray<char, std::int64_t, 0> out;
        out.SetSize(static_cast<std::int64_t>(decoded.size()), nullptr, true);
        std::memcpy(out.Data(), decoded.data(), decoded.size());
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    report(state, static_cast<std::int64_t>(decoded.size()),
           static_cast<std::int64_t>(decoded.size()));
}

void BM_InflateDecodedBytes(benchmark::State& state) {
    const int channel = static_cast<int>(state.range(0));
    const std::string& decoded = decodedBytes(channel);
    // Method 1 bytes are passed to uncompress as they are, so this run is the bare zlib cost of
    // what BM_DecodeChannel does for that method.
    const std::string& stored = storedBytes(channel, 1);
    for (auto _ : state) {
        iArray<char, std::int64_t, 0> out;
        out.SetSize(static_cast<std::int64_t>(decoded.size()), nullptr, true);
        // Holds the capacity on entry and the decoded length on return, so it is set for every
        // call.
        uLongf length = static_cast<uLongf>(decoded.size());
        uncompress(reinterpret_cast<Bytef*>(out.Data()), &length,
                   reinterpret_cast<const Bytef*>(stored.data()),
                   static_cast<uLong>(stored.size()));
        benchmark::DoNotOptimize(out.Data());
    }
    report(state, static_cast<std::int64_t>(decoded.size()),
           static_cast<std::int64_t>(stored.size()));
}

// The bit-plane unpacking of method 4 alone (the inflate aside), into a buffer that is already
// in memory, against a copy of as many bytes.
void BM_UnpackBitPlanes(benchmark::State& state) {
    const int channel = static_cast<int>(state.range(0));
    const int words = Group::wordsOf(channel);
    const std::string& decoded = decodedBytes(channel);
    // Sized by bitPlaneWords rather than by the decoded length, since the plane layout has its own
    // word count.
    std::vector<std::uint32_t> planes(
        static_cast<std::size_t>(osk::particles::bitPlaneWords(kParticles, words)));
    ByteArray packed;
    encodeParticleChannel(4, words, kParticles, decoded.data(), packed);
    uLongf length = static_cast<uLongf>(planes.size() * 4);
    // Inflated once before the loop, so only the unpacking is timed.
    uncompress(reinterpret_cast<Bytef*>(planes.data()), &length,
               reinterpret_cast<const Bytef*>(packed.Data()), static_cast<uLong>(packed.Count()));
    // The vector zero-fills its storage, which brings the pages into memory before the timing
    // starts.
    std::vector<std::uint32_t> out(decoded.size() / 4);
    for (auto _ : state) {
        // The range 0 to kParticles asks for the whole group in one call.
        osk::particles::unpackBitPlanes(planes.data(), kParticles, words, 0, kParticles,
                                        out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Here all bytes are compared, since splitting words into bit planes loses nothing.
    if (std::memcmp(out.data(), decoded.data(), decoded.size()) != 0)
        state.SkipWithError("unpacked words differ");
    // The stored length given is that of the inflated planes, not of the packed bytes, so the
    // counter shows the overhead of the plane layout and not the compression.
    report(state, static_cast<std::int64_t>(decoded.size()),
           static_cast<std::int64_t>(planes.size() * 4));
}

// The counterpart of BM_UnpackBitPlanes: its output buffer is made before the loop too, so neither
// pays for allocation.
void BM_CopyIntoWarmBuffer(benchmark::State& state) {
    const std::string& decoded = decodedBytes(static_cast<int>(state.range(0)));
    std::vector<char> out(decoded.size());
    for (auto _ : state) {
        std::memcpy(out.data(), decoded.data(), decoded.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, static_cast<std::int64_t>(decoded.size()),
           static_cast<std::int64_t>(decoded.size()));
}

// Makes 15 runs, 3 channels by 5 methods. The order of the pair must match range(0) and range(1)
// in BM_DecodeChannel.
void channelsAndMethods(benchmark::internal::Benchmark* b) {
    for (int channel : kChannels)
        for (int method = 0; method <= 4; ++method) b->Args({channel, method});
}
void channelsOnly(benchmark::internal::Benchmark* b) {
    for (int channel : kChannels) b->Arg(channel);
}

BENCHMARK(BM_DecodeChannel)->Apply(channelsAndMethods)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDecodedBytes)->Apply(channelsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateDecodedBytes)->Apply(channelsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackBitPlanes)->Apply(channelsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyIntoWarmBuffer)->Apply(channelsOnly)->Unit(benchmark::kMillisecond);

// ---- lookups by ID ---------------------------------------------------------------------------

std::vector<std::int64_t> groupIds(bool shuffled) {
    std::vector<std::int64_t> ids(kParticles);
    // Consecutive IDs from 2^40 up, too large for 32 bits. Before shuffling, the particle at index
    // i has ID 2^40 + i.
    std::iota(ids.begin(), ids.end(), std::int64_t(1) << 40);
    // The fixed seed gives the same permutation on every run.
    if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937_64(9));
    return ids;
}

// The first lookup of a group: decoding aside, it orders the particles by ID.
void BM_BuildIdOrder(benchmark::State& state) {
    const auto ids = groupIds(true);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new group, because an order built once would stay with the old
        // one. Creating, filling and deleting it happen while the clock is stopped.
        auto* group = new Group;
        group->count = kParticles;
        group->setDecodedData(Group::kIdChannel, ids.data(), -1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(group->buildIdOrder());
        state.PauseTiming();
        delete group;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// indexOfId for every particle of the group, in the order of the particles.
void BM_IndexOfIdEveryParticle(benchmark::State& state) {
    const bool shuffled = state.range(0) != 0;
    const auto ids = groupIds(shuffled);
    Group group;
    group.count = kParticles;
    group.setDecodedData(Group::kIdChannel, ids.data(), -1);
    // This first lookup makes the group build its ID order before the loop, so the loop times
    // lookups only.
    group.indexOfId(ids[0]);
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < kParticles; ++i) sum += group.indexOfId(ids[i]);
        benchmark::DoNotOptimize(sum);
        // Looking up ids[i] must return i, shuffled or not, so the results add up to 0 + 1 + ... +
        // 999999 = 499999500000. The sum needs 64 bits and checks every lookup at little cost.
        if (sum != static_cast<std::int64_t>(kParticles) * (kParticles - 1) / 2)
            state.SkipWithError("a lookup went wrong");
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

BENCHMARK(BM_BuildIdOrder)->Unit(benchmark::kMillisecond);
// Argument 1 is the shuffled group and 0 the ascending one.
BENCHMARK(BM_IndexOfIdEveryParticle)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
