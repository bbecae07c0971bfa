// SGCompressor<N>: the grid channel records of the codec (N = 3 for grid blocks, N = 1 for
// one-dimensional arrays such as particle channels).
//
// Record layouts (little-endian, unaligned; offsets in bytes):
//   single record: marker 0xFC01 (u16), method (u8), then
//     0 raw:      count (i32), count floats
//     1 constant: count (i32), value (f32)
//     2 coded:    dims (N x i32, dims[0] fastest), scale (f32), offset (f32), base (i32),
//                 passes (u8), the entropy-coded stream (EntropyCoder.h)
//   zoned record: marker 0xFC02 (u16), zoneCount (u16), outOffset[zoneCount] (i32, first output
//     value of each zone), inOffset[zoneCount] (i32, start of each zone's single record in bytes
//     from the end of the two tables), then the zone records.
// A coded record decodes to integers (runs expanded, base added), integrates them `passes`
// times along every axis (pass p leaves the first p integers of each line), and converts each
// with float(i) * (1 / scale) + offset, every step rounded to single precision.
#pragma once

#include <cstdint>

#include "codec/BlockExpansion.h"
#include "codec/EntropyCoder.h"
#include "foundations/iArray.h"
#include "jobs/MTJobs.h"

namespace osk {
namespace jobs {
class TaskPool;
}
namespace codec {
// A stretch of the output a zone wrote.
struct WrittenSpan {
    std::int64_t offset;
    std::int64_t values;
};
}  // namespace codec
}  // namespace osk

template <int N>
class SGCompressor : public MTJobs {
    static_assert(N == 1 || N == 3, "SGCompressor serves one- and three-dimensional blocks");

public:
    class Zone;

    explicit SGCompressor(ZUtils::ThreadManager* manager = nullptr) : MTJobs(manager) {}
    ~SGCompressor() override = default;

    // Expands the record at `record`, which has `recordBytes` bytes (its length from the record
    // list that holds it), into out, which has room for `outCapacity` floats. Nothing outside
    // the two ranges is read or written.
    //
    // Result true: a raw or constant record, or a coded record whose stream decoded (also when
    // a run marker overran the block: the stop the format defines, logged, after which the block is
    // completed and converted as usual), or a zoned record (whatever its zones gave: a zone that
    // fails leaves its stretch of out untouched).
    // Result false, out untouched: an unknown marker or method, a header cut short, negative
    // counts or dims, a block that does not fit into outCapacity or whose bytes exceed the
    // record, a zoned record whose tables exceed it, a coded stream whose header or table is
    // refused (EntropyCoder::InitDecoder).
    // Result false, out written: a coded stream that ends before its last value or starts with
    // a run marker. Every value is written then: those the stream left undecoded are taken as
    // integer 0 and integrated and converted with the rest, so out never keeps old memory.
    //
    // The integers are decoded in place in out (an int32 and a float have the same size); the
    // code tables and a few layers of scratch are kept in the object from one expansion to the
    // next, so a compressor that is reused allocates only each stream's symbol table and tree.
    bool Decompress(const void* record, std::int64_t recordBytes, float* out,
                    std::int64_t outCapacity);

    // The number of values the record at `record` describes (a zoned record: the largest
    // outOffset + zone size of its valid zones). False when its header cannot be read.
    static bool describedValues(const void* record, std::int64_t recordBytes, std::int64_t& values);

    // The quantisation step of the record: 1 / scale of a coded record, the largest over the
    // zones of a zoned one; 0 for raw and constant records, which give their values exactly.
    // False when its header cannot be read.
    static bool quantisationStep(const void* record, std::int64_t recordBytes, float& step);

    // Writes one single record of the block values[0 .. dims product) into output (cleared
    // first), dims[0] varying fastest. bits >= 20: raw floats; 1 to 19: 2^bits steps over the
    // block's range; 0 or less: steps of `step`. passes (0 to 255, clamped) differencing passes.
    // A constant block, and one holding a non-finite value (stored as 0), becomes a constant
    // record. A block whose quantised integers would not fit 32 bits after quantisation or
    // differencing is stored raw, so that every record written decodes to what was meant.
    // Result: the record's length, 0 when dims are negative or their product exceeds 2^31 - 1,
    // or after an allocation failure (logged; output is then empty, never a record cut short).
    // Deterministic: the same block gives the same bytes.
    std::int64_t Compress(const float* values, const std::int32_t* dims, std::int32_t bits,
                          float step, std::int32_t passes);

    void doJob(Job* job) override;
    const char* getName() override { return "SGCompressor"; }
    Job* newJob() override;

    // Appends n bytes to output. False when output could not grow (it is then empty).
    virtual bool appendOutput(const void* bytes, std::int64_t n);
    const iArray<char, std::int64_t>& outputBytes() const { return output; }

    // The most zones run as parallel jobs; a zoned record with more is expanded on the caller's
    // thread, so that no record can make a thread manager start thousands of threads.
    static constexpr int kMaxParallelZones = 256;

private:
    bool decompressZoned(const std::uint8_t* record, std::int64_t recordBytes, float* out,
                         std::int64_t outCapacity);
    // The `count` expandable zones (Span, SGCompressor.cpp) at zoneSpans on the task pool, which
    // cover out[0, extent); the stretches written are added to `written`. False when memory ran
    // out.
    bool decompressOnPool(osk::jobs::TaskPool& pool, const void* zoneSpans, std::int64_t count,
                          std::int64_t extent, float* out,
                          iArray<osk::codec::WrittenSpan, std::int64_t>& written);

    // One single record; wholeOutput is the number of floats of the output it is part of (the
    // zoned record's, or 0), which decides how the output is written (kStreamingBytes).
    bool decompressSingle(const std::uint8_t* record, std::int64_t recordBytes, float* out,
                          std::int64_t outCapacity, std::int64_t wholeOutput);

    // Append a raw (method 0) or constant (method 1) record of `values` floats, or a coded one
    // (method 2) whose stream encodes count integers. Result: the record's length, 0 when output
    // could not grow or the stream could not be encoded (output is then empty).
    std::int64_t appendSimpleRecord(int method, std::int64_t values, const void* payload,
                                    std::int64_t payloadBytes);
    std::int64_t appendCodedRecord(const std::int32_t* dims, float scale, float offset,
                                   std::int32_t base, int passes, const std::int32_t* ints,
                                   std::int64_t count);

    iArray<char, std::int64_t> output;
    // Kept from one expansion to the next: the coder's tables and a few layers of integers.
    EntropyCoder coder_;
    osk::codec::ExpansionScratch scratch_;
};

// Folds every maximal stretch of L equal values with L - 1 >= minRepeats into the value and
// the marker -(L - 1) (a stretch beyond 2^31 values is folded in pieces); in and out may be
// the same array. Result: the number of values written to out.
std::int64_t foldRuns(const std::int32_t* in, std::int32_t* out, std::int64_t count,
                      std::int32_t minRepeats);

template <int N>
class SGCompressor<N>::Zone : public Job {
public:
    SGCompressor<N> compressor;
    float* zoneOut = nullptr;
    std::int64_t zoneOutCapacity = 0;  // floats of out from zoneOut on
    const void* zoneIn = nullptr;
    std::int64_t zoneInBytes = 0;  // bytes of the record from zoneIn on
    bool zoneResult = false;       // the last expansion's result
    // Parameters of a compressing job.
    std::int32_t dims[N] = {};
    std::int32_t bits = 0;
    float step = 0.0f;
    std::int32_t passes = 0;
};

extern template class SGCompressor<1>;
extern template class SGCompressor<3>;
