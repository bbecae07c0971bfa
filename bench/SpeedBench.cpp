// Where users feel the codec's speed, against its peers, all measured in one run and printed as
// multiples of a single-threaded memcpy of the same output bytes into a warm buffer:
//   - the first channelData of a fresh frame (smoke, velocity at 256^3), single-threaded and
//     with the task pool, and the codec alone into a warm buffer;
//   - zstd -3, lz4 and zlib of the raw floats, decoded into a warm buffer;
//   - OpenVDB: read the file and densify into a fresh array, single-threaded and with TBB;
//   - zoned records on the task pool, encoding against zstd -3;
//   - a whole 256 x 384 x 256 sample frame, every channel; playback of sample frames.
// --benchmark_filter selects cases as usual; the summary prints what was run.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(OSK_BENCH_OPENVDB)
#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <tbb/global_control.h>
#endif

#include "FieldGenerator.h"
#include "cachefile/CacheWriter.h"
#include "cachefile/CodecRecord.h"
#include "cachefile/GridChannelEncoder.h"
#include "codec/SGCompressor.h"
#include "codec/Zip.h"
#include "foundations/ChannelBuffers.h"
#include "frame/MirelanFrame.h"
#include "jobs/StdThreadManager.h"
#include "jobs/TaskPool.h"
#include "oskloader/oskloader.h"
#include "tools/osk/SamplePlume.h"

namespace {

// Edge of the cubic test grids. A cube has 256 x 256 x 256 = 16,777,216 cells, so one field is
// 67,108,864 bytes of raw floats, a size that still fits the int parameters the lz4 calls take.
constexpr int kSide = 256;
constexpr std::int64_t kCells = std::int64_t(kSide) * kSide * kSide;
using Floats = std::vector<float>;
using Bytes = std::vector<char>;

// hardware_concurrency may return 0 when the count can't be told; 1 is used then, so the pool is
// not asked for zero threads.
int hardwareThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? int(n) : 1;
}

// The task pool and thread manager that OSKLOADER_THREADS=0 installs, for one scope.
class WithThreads {
public:
    // Turning threads off is an action too: a null pool replaces whatever was installed, so a 1T
    // case can't pick up a pool from outside. In both branches had_ keeps the previous pool for
    // the destructor. The object hands out the address of its own manager_, so keep it a local
    // that is neither copied nor moved.
    explicit WithThreads(bool on) : on_(on) {
        if (!on_) {
            had_ = osk::jobs::exchangeTaskPool(nullptr);
            return;
        }
        pool_ = std::make_unique<osk::jobs::TaskPool>(hardwareThreads());
        had_ = osk::jobs::exchangeTaskPool(pool_.get());
        ZUtils::pushThreadManager(&manager_);
    }
    // Undoes the constructor in reverse order. The body runs before the members are destroyed, so
    // pool_ and manager_ are already uninstalled by the time they are freed.
    ~WithThreads() {
        if (on_) ZUtils::popThreadManager();
        osk::jobs::exchangeTaskPool(had_);
    }

private:
    bool on_;
    osk::jobs::TaskPool* had_ = nullptr;
    std::unique_ptr<osk::jobs::TaskPool> pool_;
    ZUtils::StdThreadManager manager_;
};

// Generates a field on first use and keeps it until exit; a kind other than "smoke" gets the
// velocity field. The returned reference stays good because std::map doesn't move its elements on
// later inserts. Callers fetch it ahead of their timed loops, so generation isn't measured. The
// lookup takes no lock.
const Floats& field(const std::string& kind) {
    static std::map<std::string, Floats> fields;
    auto it = fields.find(kind);
    if (it != fields.end()) return it->second;
    Floats f = kind == "smoke" ? osk::bench::smokeField(kSide) : osk::bench::velocityField(kSide);
    return fields.emplace(kind, std::move(f)).first->second;
}

// The writer in frameFile and the reader in firstChannelData both take the index from here, so the
// channel asked for is the one the file holds.
int channelOf(const std::string& kind) {
    return kind == "smoke" ? 2 : 4;
}

// The names are fixed, so a later run finds the files of an earlier one: frameFile writes its own
// again, while sampleFiles keeps what it finds.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("oskbench_" + name)).string();
}

// A frame file holding the field as its channel (smoke 2, velocity 4), written by the library's
// writer as single records or as zoned ones (its default).
const std::string& frameFile(const std::string& kind, bool zoned) {
    // Maps a key such as "smoke_zoned" to the path written for it, so each combination is encoded
    // once per process.
    static std::map<std::string, std::string> files;
    const std::string key = kind + (zoned ? "_zoned" : "_single");
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    MirelanFrameData f;
    f.resolution[0] = f.resolution[1] = f.resolution[2] = kSide;
    const int c = channelOf(kind);
    // Lends the cached field to the frame without copying 64 MiB. The const_cast is there because
    // the channel pointers are not const.
    f.channels[c] = const_cast<float*>(field(kind).data());
    CodecSettings settings;
    // zoneCells = 0 is what asks for a single record; leaving the default gives zones. record and
    // encode make the same choice in the same way.
    if (!zoned) settings.zoneCells = 0;
    encodeGridChannels(f, 1u << c, settings);
    f.channelsMask = 1u << c;
    // Takes the borrowed pointer back before the frame is written and destroyed, as the floats
    // belong to the vector in field. It has to come after encodeGridChannels, which reads them.
    f.channels[c] = nullptr;
    const std::string path = tempPath(key + ".osk");
    writeCacheFile(f, path.c_str(), int(f.channelsMask));
    return files.emplace(key, path).first->second;
}

// The channel's record as the writer stores it.
const Bytes& record(const std::string& kind, bool zoned) {
    static std::map<std::string, Bytes> records;
    const std::string key = kind + (zoned ? "_zoned" : "_single");
    auto it = records.find(key);
    if (it != records.end()) return it->second;
    ByteArray out;
    CodecSettings settings;
    if (!zoned) settings.zoneCells = 0;
    const std::int32_t dims[3] = {kSide, kSide, kSide};
    encodeGridRecord(field(kind).data(), dims, settings, out);
    // Copies the encoded bytes out of the local ByteArray, so that the cached record outlives it.
    return records.emplace(key, Bytes(out.Data(), out.Data() + out.Count())).first->second;
}

// One warm output buffer per size.
float* warm(std::int64_t count) {
    static std::map<std::int64_t, std::unique_ptr<float[]>> buffers;
    // operator[] inserts a null pointer for a size not seen before, which the next test takes as
    // the sign to allocate. Cases that ask for the same count share one buffer, so its contents
    // last just until the next of them runs.
    auto& b = buffers[count];
    if (!b) {
        b.reset(new float[std::size_t(count)]);
        // Writing the whole buffer makes the system back its pages with memory now; without it the
        // first timed pass would pay for the page faults.
        std::memset(b.get(), 0, std::size_t(count) * 4);
    }
    return b.get();
}

// peerPacked and codecWarm fill this as they prepare their data, so a case the filter leaves out
// adds no entry to the printed list.
std::map<std::string, double> gSizes;  // record size / raw bytes, by case

// Call it after the timing loop, when state.iterations() holds the final count. The floats are
// those of one iteration, at 4 bytes each.
void bytesOut(benchmark::State& state, std::int64_t floats) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * floats * 4);
}

// ---- baselines and peers ---------------------------------------------------------------------

void memcpyWarm(benchmark::State& state, std::int64_t floats) {
    const Floats& source = field("smoke");
    Floats big;
    const float* from = source.data();
    // The smoke field serves as the source when it is long enough. A sample channel has 25,165,824
    // floats against the field's 16,777,216, so that case copies from a filled array instead of
    // reading past the end.
    if (floats > std::int64_t(source.size())) {
        big.assign(std::size_t(floats), 0.5f);
        from = big.data();
    }
    float* out = warm(floats);
    for (auto _ : state) {
        std::memcpy(out, from, std::size_t(floats) * 4);
        // Makes the compiler assume the copied memory is read, so it can't drop the memcpy as a
        // dead store. The decode loops use it for the same reason.
        benchmark::ClobberMemory();
    }
    bytesOut(state, floats);
}

// Compresses a field once per peer and kind, outside the timed loop of peerDecode. A peer other
// than "zstd" or "lz4" is packed with zlib, and peerDecode branches the same way; a new peer needs
// a branch in both.
const Bytes& peerPacked(const std::string& peer, const std::string& kind) {
    static std::map<std::string, Bytes> packed;
    const std::string key = peer + kind;
    auto it = packed.find(key);
    if (it != packed.end()) return it->second;
    const Floats& f = field(kind);
    const std::size_t raw = f.size() * 4;
    Bytes out;
    if (peer == "zstd") {
        // Sized for the worst case first, then cut to the length the compressor returns. The inner
        // call reads out.size() before the outer resize changes it, so the capacity passed is the
        // full bound.
        out.resize(ZSTD_compressBound(raw));
        out.resize(ZSTD_compress(out.data(), out.size(), f.data(), raw, 3));
    } else if (peer == "lz4") {
        out.resize(std::size_t(LZ4_compressBound(int(raw))));
        out.resize(std::size_t(LZ4_compress_default(reinterpret_cast<const char*>(f.data()),
                                                    out.data(), int(raw), int(out.size()))));
    } else {
        // size goes in as the capacity and comes back as the compressed length, which the resize
        // below depends on.
        uLongf size = compressBound(uLong(raw));
        out.resize(size);
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(f.data()), uLong(raw), Z_DEFAULT_COMPRESSION);
        out.resize(size);
    }
    // The fraction of the raw size, under a key like "zstd/smoke"; 16 MiB packed from 64 MiB would
    // be stored as 0.25.
    gSizes[peer + "/" + kind] = double(out.size()) / double(raw);
    return packed.emplace(key, std::move(out)).first->second;
}

// Packing and the output buffer are ready before the loop, so just the decoder is timed. For zstd
// and lz4 success means that the returned length equals the full raw size; zlib is judged by its
// return code.
void peerDecode(benchmark::State& state, const std::string& peer, const std::string& kind) {
    const Bytes& packed = peerPacked(peer, kind);
    float* out = warm(kCells);
    const std::size_t raw = std::size_t(kCells) * 4;
    bool ok = true;
    for (auto _ : state) {
        if (peer == "zstd") {
            ok = ZSTD_decompress(out, raw, packed.data(), packed.size()) == raw;
        } else if (peer == "lz4") {
            ok = LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out),
                                     int(packed.size()), int(raw)) == int(raw);
        } else {
            // uncompress overwrites size with the length it produced, so it has to be set to the
            // capacity again in each iteration.
            uLongf size = uLongf(raw);
            ok = uncompress(reinterpret_cast<Bytef*>(out), &size,
                            reinterpret_cast<const Bytef*>(packed.data()),
                            uLong(packed.size())) == Z_OK;
        }
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("the peer did not decode");
    bytesOut(state, kCells);
}

void zstdEncode(benchmark::State& state, const std::string& kind) {
    const Floats& f = field(kind);
    Bytes out(ZSTD_compressBound(f.size() * 4));
    // One context serves all iterations, so creating it isn't part of the measured time. The
    // output has room for zstd's worst case, so a poorly compressible field still fits.
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZSTD_compressCCtx(cctx, out.data(), out.size(), f.data(), f.size() * 4, 3));
    ZSTD_freeCCtx(cctx);
    bytesOut(state, kCells);
}

#if defined(OSK_BENCH_OPENVDB)
// The field as an OpenVDB FloatGrid file (background 0, so smoke is sparse), written once.
const std::string& vdbFile(const std::string& kind) {
    static std::map<std::string, std::string> files;
    auto it = files.find(kind);
    if (it != files.end()) return it->second;
    // Registers OpenVDB's grid types, which reading and writing grids depends on; repeated calls
    // do no harm.
    openvdb::initialize();
    // The upper corner of a CoordBBox is inclusive, hence kSide - 1: 0 to 255 makes 256 cells
    // along each axis.
    const openvdb::CoordBBox box(openvdb::Coord(0), openvdb::Coord(kSide - 1));
    // This Dense wraps the cached field instead of allocating. The const_cast satisfies its
    // constructor; copyFromDense just reads from it. LayoutXYZ makes x the fastest axis.
    openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(box,
                                                                  const_cast<float*>(field(kind).data()));
    openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(0.0f);
    grid->setName("field");
    // With a tolerance of 0, cells exactly equal to the background 0 stay inactive, while a tiny
    // non-zero value is still stored.
    openvdb::tools::copyFromDense(dense, *grid, 0.0f);
    const std::string path = tempPath(kind + ".vdb");
    openvdb::io::File file(path);
    file.write({grid});
    return files.emplace(kind, path).first->second;
}

void vdbReadDensify(benchmark::State& state, const std::string& kind, bool tbbThreads) {
    const std::string& path = vdbFile(kind);
    // The cap holds as long as this object lives, so it is declared outside the loop and covers
    // the read as well as the copy. With tbbThreads it stays null and TBB uses its normal
    // parallelism.
    std::unique_ptr<tbb::global_control> limit;
    if (!tbbThreads)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    const openvdb::CoordBBox box(openvdb::Coord(0), openvdb::Coord(kSide - 1));
    for (auto _ : state) {
        openvdb::io::File file(path);
        // false turns off delayed loading, so the voxel values are read from the file here instead
        // of at first access.
        file.open(false);
        openvdb::FloatGrid::Ptr grid = openvdb::gridPtrCast<openvdb::FloatGrid>(file.readGrid("field"));
        openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(box);  // fresh memory
        openvdb::tools::copyToDense(*grid, dense);
        benchmark::DoNotOptimize(dense.data()[kCells / 2]);
    }
    bytesOut(state, kCells);
}
#endif

// ---- the codec and the frame ----------------------------------------------------------------

// The codec alone into a warm buffer.
void codecWarm(benchmark::State& state, const std::string& kind, bool zoned, bool threads) {
    const Bytes& r = record(kind, zoned);
    // Noted before the decode, as the size depends on the record alone. The keys look like
    // "osk/smoke" and "osk/smoke/zoned".
    gSizes["osk/" + kind + (zoned ? "/zoned" : "")] = double(r.size()) / double(kCells * 4);
    // The buffer has four floats more than the field, and Decompress is told that same capacity.
    // Change both together. The size differs from kCells, so this buffer isn't the one the peers
    // decode into.
    float* out = warm(kCells + 4);
    // Installed after record() has returned, so the encoding of the test data runs under whatever
    // pool was there before, and the scope covers the decoder.
    WithThreads scope(threads);
    SGCompressor<3> codec;
    bool ok = true;
    for (auto _ : state) {
        ok = codec.Decompress(r.data(), std::int64_t(r.size()), out, kCells + 4);
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("the record did not decode");
    bytesOut(state, kCells);
}

// The host's first channelData of a frame just opened, with no pooled buffer to reuse.
void firstChannelData(benchmark::State& state, const std::string& kind, bool zoned, bool threads) {
    // The file is made before the scope and the loop, so neither its encoding nor its writing is
    // timed.
    const std::string& path = frameFile(kind, zoned);
    WithThreads scope(threads);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        IOsk* frame = newIOsk(path.c_str());
        // Trims after the open and before the clock resumes, so a buffer released by the previous
        // iteration's deleteIOsk can't be handed out again. Without it, later iterations would
        // measure a reused buffer instead of a fresh one.
        osk::trimChannelBufferPool();
        state.ResumeTiming();
        const float* v = frame ? frame->channelData(channelOf(kind)) : nullptr;
        ok = ok && v;
        // The value is read while the frame is still alive; the pointer came from the frame, which
        // is deleted a few lines below.
        benchmark::DoNotOptimize(v ? v[kCells - 1] : 0.0f);
        state.PauseTiming();
        if (frame) deleteIOsk(frame);
        state.ResumeTiming();
    }
    // Leaves no pooled buffer behind for the case that runs next.
    osk::trimChannelBufferPool();
    if (!ok) state.SkipWithError("the channel did not decode");
    bytesOut(state, kCells);
}

// The counterpart of zstdEncode: same fields, and the output array also lives outside the loop.
// dims, settings and values are ready before the clock starts, leaving encodeGridRecord as the
// timed work.
void encode(benchmark::State& state, const std::string& kind, bool zoned, bool threads) {
    const std::int32_t dims[3] = {kSide, kSide, kSide};
    CodecSettings settings;
    if (!zoned) settings.zoneCells = 0;
    const Floats& values = field(kind);  // made before the timing starts
    WithThreads scope(threads);
    ByteArray out;
    for (auto _ : state) benchmark::DoNotOptimize(encodeGridRecord(values.data(), dims, settings, out));
    bytesOut(state, kCells);
}

// ---- whole frames --------------------------------------------------------------------------

constexpr int kSampleSize = 256;  // the plume's grid: 256 x 384 x 256
// Frames 20, 21 and 22 of the plume. playback cycles through them; the whole-frame and colour
// cases use the first.
constexpr int kPlaybackFrames = 3;
// Three entries, and that count is written out elsewhere: playback reports 3 channels of bytes,
// and the summary's warm-copy floor is three channel copies. Change them together.
const int kPlaybackChannels[] = {1, 2, 10};  // temperature, smoke, fuel

std::int64_t sampleCells() {
    // 256 x 384 x 256 = 25,165,824 cells. The cast on the first factor keeps the product in 64
    // bits for larger sizes.
    return std::int64_t(kSampleSize) * (kSampleSize * 3 / 2) * kSampleSize;
}

// Builds the list once, on the first call. Callers ask for it before their loops, so making the
// frames isn't timed.
const std::vector<std::string>& sampleFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        osktool::PlumeSettings settings;
        settings.size = kSampleSize;
        for (int k = 0; k < kPlaybackFrames; ++k) {
            const int number = 20 + k;
            std::string path = tempPath("plume_" + std::to_string(number) + ".osk");
            // A file is accepted by its name alone. After changing the writer, the plume or its
            // settings, delete oskbench_plume_20.osk to oskbench_plume_22.osk from the temp
            // directory, or the old contents are measured again.
            if (!std::filesystem::exists(path)) {
                std::unique_ptr<MirelanFrameData> f = osktool::makePlumeFrame(number, settings);
                // A frame that can't be made or written leaves an empty path in its place. The
                // list keeps its length, and the cases test for the empty string before they open
                // anything.
                if (!f || writeCacheFile(*f, path.c_str(), int(osktool::kPlumeChannels)) != 0)
                    path.clear();
            }
            paths.push_back(path);
        }
        return paths;
    }();
    return files;
}

// Every channel of the frame, as a host that shows all of it asks for them.
void wholeFrame(benchmark::State& state, bool threads) {
    const std::string& path = sampleFiles()[0];
    if (path.empty()) {
        state.SkipWithError("the sample frame could not be written");
        return;
    }
    WithThreads scope(threads);
    std::int64_t channels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IOsk* frame = newIOsk(path.c_str());
        osk::trimChannelBufferPool();
        state.ResumeTiming();
        // Reset in each iteration, so after the loop it holds the count of one frame, not a sum.
        // That count becomes the "channels" counter, which Collect picks up and printSummary uses
        // to scale the frame's floor.
        channels = 0;
        for (int c = 0; frame && c < 32; ++c)
            if (frame->hasChannel(c) && frame->channelData(c)) ++channels;
        state.PauseTiming();
        if (frame) deleteIOsk(frame);
        state.ResumeTiming();
    }
    osk::trimChannelBufferPool();
    if (channels == 0) state.SkipWithError("the sample frame did not open");
    state.counters["channels"] = double(channels);
    bytesOut(state, channels * sampleCells());
}

// Packed colour as the library expanded it before: zlib alone, then one pass per colour with a
// division per cell, into fresh heap buffers.
void colourAsBefore(benchmark::State& state) {
    const std::string& path = sampleFiles()[0];
    IOsk* host = path.empty() ? nullptr : newIOsk(path.c_str());
    // Goes from the public interface to the frame's own data to reach the packed records. A null
    // host stays null, which the loop below tests.
    MirelanFrameData* frame = static_cast<MirelanFrameData*>(host);
    const std::int32_t* payload = nullptr;
    // Walks records laid out as type, payload length in ints, payload. A record at 0 with length 5
    // has its payload at 2 to 6, and the next one starts at 7. The walk ends at the end of the
    // data or at a length that isn't positive. It goes on after a match, so the last record of
    // type 18 is the one used.
    for (std::int64_t i = 0; frame && i + 1 < frame->comprDataSzInts && frame->comprData[i + 1] > 0;
         i += frame->comprData[i + 1] + 2)
        if (frame->comprData[i] == 18) payload = frame->comprData + i + 2;
    if (!payload) {
        if (host) deleteIOsk(host);
        state.SkipWithError("the sample frame has no packed colour");
        return;
    }
    const std::int64_t n = sampleCells();
    // The first payload int is the stream's length in bytes. Going through uint32 keeps a length
    // with the top bit set positive when it is widened. The stream itself starts two ints into the
    // payload.
    const std::int64_t streamBytes = std::int64_t(std::uint32_t(payload[0]));
    for (auto _ : state) {
        // Allocated and freed inside the loop on purpose: the cost of fresh memory belongs to what
        // this case measures.
        float* packed = new float[std::size_t(n) + 4];
        unzipBufferWithZlib(payload + 2, streamBytes, packed, n * 4);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(packed);
        // Position of each colour within a cell's 4 bytes. A cell of 10, 20, 30, x gives 30/255,
        // 20/255 and 10/255 for the first, second and third output; the fourth byte is not read.
        static const int kByteOf[3] = {2, 1, 0};
        for (int k = 0; k < 3; ++k) {
            float* out = new float[std::size_t(n)];
            const unsigned char* in = bytes + kByteOf[k];
            for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[4 * i]) / 255.0f;
            benchmark::DoNotOptimize(out[n - 1]);
            delete[] out;
        }
        delete[] packed;
    }
    // Kept until after the loop because payload points into this frame's data.
    deleteIOsk(host);
    bytesOut(state, 3 * n);
}

// The first request of a colour on a fresh frame: the three colours from the packed record.
void colourNow(benchmark::State& state, bool threads) {
    const std::string& path = sampleFiles()[0];
    if (path.empty()) {
        state.SkipWithError("the sample frame could not be written");
        return;
    }
    WithThreads scope(threads);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        IOsk* frame = newIOsk(path.c_str());
        osk::trimChannelBufferPool();
        state.ResumeTiming();
        // A single request, for channel 7, is timed, while the byte count below covers three
        // colours, the same amount colourAsBefore reports. After one failure the && chain stops
        // asking.
        ok = ok && frame && frame->channelData(7);
        state.PauseTiming();
        if (frame) deleteIOsk(frame);
        state.ResumeTiming();
    }
    osk::trimChannelBufferPool();
    if (!ok) state.SkipWithError("the colour did not decode");
    bytesOut(state, 3 * sampleCells());
}

// A player stepping through frames: open, three channels, release.
void playback(benchmark::State& state, bool threads) {
    const std::vector<std::string>& paths = sampleFiles();
    for (const std::string& p : paths)
        if (p.empty()) {
            state.SkipWithError("a sample frame could not be written");
            return;
        }
    WithThreads scope(threads);
    // Picks the file in turn: 0, 1, 2, then 0 again.
    std::size_t next = 0;
    bool ok = true;
    for (auto _ : state) {
        // Nothing is paused here, so opening and releasing count towards the frame rate. The
        // buffer pool isn't trimmed between frames either, unlike in the first-request cases, so a
        // released buffer may serve the next frame.
        IOsk* frame = newIOsk(paths[next++ % paths.size()].c_str());
        for (int c : kPlaybackChannels) ok = ok && frame && frame->channelData(c);
        if (frame) deleteIOsk(frame);
    }
    osk::trimChannelBufferPool();
    if (!ok) state.SkipWithError("a sample frame did not decode");
    bytesOut(state, 3 * sampleCells());
}

// ---- summary --------------------------------------------------------------------------------

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;  // per iteration
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            std::string name = run.benchmark_name();
            // Of the aggregates just the median is kept. With repetitions the single runs are
            // stored first, each replacing the one before, and the median, reported after them,
            // replaces the last.
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
            // Removes the aggregate's suffix, then the one UseRealTime adds:
            // "encode/smoke/single/1T/real_time_median" becomes "encode/smoke/single/1T". Without
            // this the lookups by registered name would miss.
            if (!run.aggregate_name.empty()) name = name.substr(0, name.rfind('_'));
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            // The multiplier turns seconds into the run's unit.
            const double s = run.GetAdjustedRealTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
            // For a case in milliseconds the adjusted time is 12 and the multiplier 1000, so 0.012
            // s is stored.
            seconds[name] = s;
            auto it = run.counters.find("channels");
            if (it != run.counters.end()) counters[name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns -1 for a case that was filtered out or failed. No real time is negative, so callers
    // test the sign.
    double get(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? -1.0 : it->second;
    }
};

// One table entry as a multiple of the base: 0.030 s over a base of 0.012 s prints "2.50x". A dash
// stands for a missing case or a missing base.
std::string cell(const Collect& c, const std::string& name, double base) {
    const double t = c.get(name);
    if (t < 0 || base <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", t / base);
    return text;
}

// The limit itself counts as met in both directions: 2.0 against at most 2.0 is met, and 14
// against at least 15 is missed. A negative value is the mark that ratio and fps give for a case
// without a result.
std::string verdict(double value, double limit, bool atMost = true) {
    if (value < 0) return "not run";
    return (atMost ? value <= limit : value >= limit) ? "met" : "MISSED";
}

void printSummary(const Collect& c) {
    const double base = c.get("memcpy/warm/256^3");
    const int t = hardwareThreads();
    std::printf("\nMultiples of a single-threaded memcpy of the same output into a warm buffer "
                "(%d threads with the pool; machine load %.2f when the run ended):\n",
                t, [] {
                    // The first number in Linux's /proc/loadavg is the one-minute load. Where the
                    // file can't be opened or parsed, -1 is printed. A high load is a hint to
                    // distrust the times.
                    double load[1] = {-1.0};
                    std::FILE* f = std::fopen("/proc/loadavg", "r");
                    if (f) {
                        if (std::fscanf(f, "%lf", &load[0]) != 1) load[0] = -1.0;
                        std::fclose(f);
                    }
                    return load[0];
                }());
    std::printf("  %-46s %-9s %-9s %-8s %-8s %-8s %s\n", "case", "osk 1T", "osk pool", "zstd-3",
                "lz4", "zlib", "OpenVDB 1T / TBB");
    for (const char* kind : {"smoke", "velocity"}) {
        const std::string k = kind;
        std::printf("  %-46s %-9s %-9s %-8s %-8s %-8s %s / %s\n",
                    (k + ", first channelData (zoned file)").c_str(),
                    cell(c, "first/" + k + "/zoned/1T", base).c_str(),
                    cell(c, "first/" + k + "/zoned/pool", base).c_str(),
                    cell(c, "zstd/" + k, base).c_str(), cell(c, "lz4/" + k, base).c_str(),
                    cell(c, "zlib/" + k, base).c_str(), cell(c, "openvdb/" + k + "/1T", base).c_str(),
                    cell(c, "openvdb/" + k + "/tbb", base).c_str());
        std::printf("  %-46s %-9s\n", (k + ", first channelData (single record)").c_str(),
                    cell(c, "first/" + k + "/single/1T", base).c_str());
        std::printf("  %-46s %-9s %-9s\n", (k + ", codec into a warm buffer (single / zoned)").c_str(),
                    cell(c, "codec/" + k + "/single/1T", base).c_str(),
                    cell(c, "codec/" + k + "/zoned/pool", base).c_str());
        std::printf("  %-46s %-9s %-9s %-8s\n", (k + ", encode (single / zoned on the pool)").c_str(),
                    cell(c, "encode/" + k + "/single/1T", base).c_str(),
                    cell(c, "encode/" + k + "/zoned/pool", base).c_str(),
                    cell(c, "zstd_encode/" + k, base).c_str());
    }
    // The frame's floors: copies of one sample channel, as many times as channels were read.
    const double channelCopy = c.get("memcpy/warm/sample_channel");
    // The channel count comes from the pool case and scales both columns; 10 stands in when that
    // case has no result. With a copy of 0.01 s and 10 channels, the base is 0.1 s. Without the
    // copy case the product is negative and the cells show a dash.
    const double frameBase = channelCopy * (c.counters.count("frame/whole/pool")
                                                ? c.counters.at("frame/whole/pool")
                                                : 10.0);
    std::printf("  %-46s %-9s %-9s\n", "whole sample frame, every channel",
                cell(c, "frame/whole/1T", frameBase).c_str(),
                cell(c, "frame/whole/pool", frameBase).c_str());
    // The least a playback frame could cost if its three channels were plain copies into warm
    // memory; its inverse is the floor printed as frames per second.
    const double copy3 = 3 * channelCopy;
    auto fps = [&](const std::string& n) {
        const double s = c.get(n);
        return s > 0 ? 1.0 / s : -1.0;
    };
    std::printf("  %-46s %.1f fps 1T, %.1f fps pool (warm-copy floor %.1f fps)\n",
                "playback (open, 3 channels, release)", fps("frame/playback/1T"),
                fps("frame/playback/pool"), copy3 > 0 ? 1.0 / copy3 : -1.0);
    // Divided by 3 because one request yields three colours, so the unit is three channel copies:
    // 0.09 s with a copy of 0.01 s reads 3.00x.
    std::printf("  %-46s %.2fx before (zlib, a pass per colour), %.2fx 1T, %.2fx pool\n",
                "packed colour, first request of the sample frame", c.get("colour/before/1T") / channelCopy / 3,
                c.get("colour/now/1T") / channelCopy / 3, c.get("colour/now/pool") / channelCopy / 3);
    std::printf("\nRecord sizes (fraction of the raw floats):");
    for (const auto& [name, fraction] : gSizes) std::printf("  %s %.3f", name.c_str(), fraction);
    std::printf("\n");

    // Needs both cases; if either is absent the result is -1, which verdict turns into "not run".
    auto ratio = [&](const std::string& a, const std::string& b) {
        const double x = c.get(a), y = c.get(b);
        return x > 0 && y > 0 ? x / y : -1.0;
    };
    std::printf("\nTargets:\n");
    // atMost is false for the two rows where more is better: the frame rate, and the colour
    // speed-up, whose ratio puts the earlier time on top. Elsewhere the measured time is on top
    // and a smaller value is better.
    const struct {
        const char* what;
        double value, limit;
        bool atMost;
    } targets[] = {
        {"smoke first channelData 1T <= 2x", ratio("first/smoke/zoned/1T", "memcpy/warm/256^3"), 2.0, true},
        {"smoke first channelData pool <= 0.5x", ratio("first/smoke/zoned/pool", "memcpy/warm/256^3"), 0.5, true},
        {"velocity first channelData 1T <= 5x", ratio("first/velocity/zoned/1T", "memcpy/warm/256^3"), 5.0, true},
        {"velocity codec warm <= 4x", ratio("codec/velocity/single/1T", "memcpy/warm/256^3"), 4.0, true},
        {"velocity first channelData pool <= 1.2x", ratio("first/velocity/zoned/pool", "memcpy/warm/256^3"), 1.2, true},
        {"whole sample frame pool <= 3x",
         frameBase > 0 ? c.get("frame/whole/pool") / frameBase : -1.0, 3.0, true},
        {"playback >= 15 fps", fps("frame/playback/pool"), 15.0, false},
        {"packed colour >= 2x faster than before (speed-up)",
         ratio("colour/before/1T", "colour/now/1T"), 2.0, false},
        {"encode smoke <= 1.5x zstd -3", ratio("encode/smoke/single/1T", "zstd_encode/smoke"), 1.5, true},
        {"encode velocity <= 1.5x zstd -3", ratio("encode/velocity/single/1T", "zstd_encode/velocity"), 1.5, true},
    };
    for (const auto& target : targets)
        std::printf("  %-44s %8.2f   %s\n", target.what, target.value,
                    verdict(target.value, target.limit, target.atMost).c_str());
}

// The names given here are the keys printSummary looks up. A name changed in one place alone shows
// up there as a dash or "not run", not as an error.
void registerAll() {
    using benchmark::RegisterBenchmark;
    // Real time is needed because the pool's work happens on other threads, which the CPU time of
    // the calling thread would leave out. It also adds the "/real_time" suffix that Collect
    // strips.
    auto add = [](const std::string& name, auto&&... args) {
        return RegisterBenchmark(name.c_str(), args...)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("memcpy/warm/256^3", memcpyWarm, kCells);
    for (const char* kind : {"smoke", "velocity"}) {
        const std::string k = kind;
        for (const char* peer : {"zstd", "lz4", "zlib"}) add(std::string(peer) + "/" + k, peerDecode, peer, k);
#if defined(OSK_BENCH_OPENVDB)
        add("openvdb/" + k + "/1T", vdbReadDensify, k, false);
        add("openvdb/" + k + "/tbb", vdbReadDensify, k, true);
#endif
        add("codec/" + k + "/single/1T", codecWarm, k, false, false);
        add("codec/" + k + "/zoned/1T", codecWarm, k, true, false);
        add("codec/" + k + "/zoned/pool", codecWarm, k, true, true);
        add("first/" + k + "/single/1T", firstChannelData, k, false, false);
        add("first/" + k + "/zoned/1T", firstChannelData, k, true, false);
        add("first/" + k + "/zoned/pool", firstChannelData, k, true, true);
        add("zstd_encode/" + k, zstdEncode, k);
        add("encode/" + k + "/single/1T", encode, k, false, false);
        add("encode/" + k + "/zoned/pool", encode, k, true, true);
    }
    // The larger copy, sized to one channel of the sample frame; the whole-frame, playback and
    // colour lines of the summary are scaled by it.
    add("memcpy/warm/sample_channel", memcpyWarm, sampleCells());
    add("frame/whole/1T", wholeFrame, false);
    add("frame/whole/pool", wholeFrame, true);
    add("colour/before/1T", colourAsBefore);
    add("colour/now/1T", colourNow, false);
    add("colour/now/pool", colourNow, true);
    add("frame/playback/1T", playback, false);
    add("frame/playback/pool", playback, true);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before RunSpecifiedBenchmarks, which chooses among the registered cases with the
    // filter that Initialize read from the command line. The summary comes after the run, when the
    // reporter holds the results.
    registerAll();
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
