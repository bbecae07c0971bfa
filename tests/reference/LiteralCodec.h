// The grid codec's decoding done literally: a tree walk per bit, a separate integer buffer,
// integration line by line along each axis, scalar conversion. Slow on purpose: it is the
// oracle the fast decoder is tested against and the baseline the benchmarks measure it by.
#pragma once

#include <cstdint>

#include "codec/EntropyCoder.h"

namespace osk {
namespace literal {

// Decodes count values from a coder that InitDecoder has started, reading one bit at a time
// through its tree; the same statuses and the same values as EntropyCoder::DecodeAndExpand.
EntropyCoder::Status decodeAndExpand(const EntropyCoder& coder, std::int32_t* values,
                                     std::int64_t count, std::int32_t base);

// Expands a single record (zoned records are refused) with the same result and the same
// output as SGCompressor<N>::Decompress.
template <int N>
bool decompressSingle(const void* record, std::int64_t recordBytes, float* out,
                      std::int64_t outCapacity);

}  // namespace literal
}  // namespace osk
