// Expansion of a coded block: the entropy-decoded integers, integrated and converted to floats
// in place in the output.
//
// A three-dimensional block with few passes is streamed layer by layer: a layer's integers are
// decoded into its part of the output while it is in cache, integrated along x and y, then
// along z against the previous layer of each pass (kept in scratch), and converted. The result
// is that of the passes done one after the other over the whole block (integer sums commute, so
// the order of axes and lines does not matter; the order of passes does and is kept). With one
// pass, each row is decoded, integrated along x, y and z and converted in one go, and a row whose
// residuals, row above and layer below are all zero is written as a plain fill.
#pragma once

#include <cstdint>

#include "codec/EntropyCoder.h"
#include "foundations/iArray.h"

namespace osk {
namespace codec {

// Scratch kept by a compressor between expansions (so that none allocates after the first):
// one layer of integers per streamed pass.
struct ExpansionScratch {
    iArray<std::uint32_t, std::int64_t> layers;
    iArray<std::uint32_t, std::int64_t> row;
    iArray<char, std::int64_t> zeroRows;  // per row of the kept layer: all of it is 0
};

// The most passes streamed layer by layer; more are done over the whole block.
constexpr int kMaxStreamedPasses = 4;

// Expands `values` integers of a block of dims (N of them; their product is values) from a
// coder that InitDecoder started: decodes with base, integrates `passes` times, converts with
// float(i) * (1 / scale) + offset. Every output value is written. Result: the stream's status.
template <int N>
EntropyCoder::Status expandCodedBlock(EntropyCoder& coder, const std::int64_t* dims,
                                      std::int64_t values, std::int32_t base, int passes,
                                      float scale, float offset, float* out,
                                      ExpansionScratch& scratch);

// The stages on their own, over a whole block in place (for the unstreamed path and for
// benchmarks of each stage).
template <int N>
void integrateBlock(std::uint32_t* ints, const std::int64_t* dims, int passes);
void convertBlock(float* out, std::int64_t count, float inv, float offset);

}  // namespace codec
}  // namespace osk
