// The grid codec's decoding done literally, from the record and stream layouts alone: the
// header read field by field, the symbol table read and its code tree built by splitting it
// recursively, a tree walk per bit, a separate integer buffer, integration line by line along
// each axis, scalar conversion. It shares no code with the library's decoder (not its bit
// reader, its header reader nor its tree builder), so a fault in any of them shows as a
// disagreement. Slow on purpose: it is the oracle the fast decoder is tested against and the
// baseline the benchmarks measure it by.
//
// Where the format leaves a choice to the decoder, it decides as the library documents: a table
// the stream cannot hold or that leaves a node unbuilt fails the record with the output
// untouched; a stream cut short or starting with a run marker fails it with every value
// written (those not decoded as 0); a run past the block ends the block and succeeds.
#pragma once

#include <cstdint>

namespace osk {
namespace literal {

// Expands a single record (a zoned one is refused) with the same result and the same output as
// SGCompressor<N>::Decompress.
template <int N>
bool decompressSingle(const void* record, std::int64_t recordBytes, float* out,
                      std::int64_t outCapacity);

}  // namespace literal
}  // namespace osk
