// Expansion of a coded block: the entropy-decoded integers, integrated and converted to floats
// in place in the output.
//
// A three-dimensional block with few passes is streamed row by row: every value is integrated
// along x, y and z for every pass as it is decoded, against running sums kept per pass (of the
// row, of the row above, of the same row of the layer below), and each row is converted once
// it is complete. The result is that of the passes done one after the other over the whole
// block (the sums along different axes commute; the order of the passes along one axis does
// matter and is kept). A row whose residuals are zero over sums that are all zero is written as
// a plain fill.
#pragma once

#include <cstdint>

#include "codec/EntropyCoder.h"
#include "foundations/iArray.h"

namespace osk {
namespace codec {

// Scratch kept by a compressor between expansions (so that none allocates after the first):
// per streamed pass a layer and a row of sums, and one row of integers.
struct ExpansionScratch {
    iArray<std::uint32_t, std::int64_t> layers;
    iArray<std::uint32_t, std::int64_t> row;
    iArray<char, std::int64_t> zeroRows;  // per row of the layers of sums: all of it is 0
};

// The most passes streamed row by row; more are done over the whole block.
constexpr int kMaxStreamedPasses = 4;

// An output of at least this many bytes (a block, or the whole output of the zoned record it
// belongs to) is larger than the caches: it is written with streaming stores, which do not
// first read its memory in.
constexpr std::int64_t kStreamingBytes = std::int64_t(16) << 20;

// Expands `values` integers of a block of dims (N of them; their product is values) from a
// coder that InitDecoder started: decodes with base, integrates `passes` times, converts with
// float(i) * (1 / scale) + offset. Every output value is written, with streaming stores when
// `streaming` (see kStreamingBytes). Result: the stream's status.
template <int N>
EntropyCoder::Status expandCodedBlock(EntropyCoder& coder, const std::int64_t* dims,
                                      std::int64_t values, std::int32_t base, int passes,
                                      float scale, float offset, float* out,
                                      ExpansionScratch& scratch, bool streaming);

// The stages on their own, over a whole block in place (for the unstreamed path and for
// benchmarks of each stage).
template <int N>
void integrateBlock(std::uint32_t* ints, const std::int64_t* dims, int passes);
void convertBlock(float* out, std::int64_t count, float inv, float offset);

}  // namespace codec
}  // namespace osk
