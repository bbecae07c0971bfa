// The bit-plane layout of particle channels stored with method 4.
//
// For N particles of W words each, a plane is B = ceil(N / 32) words; bit (i mod 32) of word
// (i div 32) of a plane belongs to particle i. The W x 32 planes follow one another word-major
// then bit (plane k x 32 + b holds bit b of word k), so bit b of word k of particle i is bit
// (i mod 32) of planes[(k x 32 + b) x B + i div 32]. Bits beyond particle N - 1 are ignored.
#pragma once

#include <cstdint>

namespace osk {
namespace particles {

// Number of 32-bit words the planes of n particles with `words` words each take.
std::int64_t bitPlaneWords(std::int64_t n, int words);

// Transposes a 32 x 32 bit matrix in place: afterwards bit c of rows[r] is what bit r of rows[c]
// was.
void transpose32(std::uint32_t rows[32]);

// Writes the words of particles begin..end - 1 (of n) from `planes` to `out`, particle-major
// (word k of particle i at out[i x words + k]). Ranges of different calls may not share a
// particle, and calls with disjoint ranges write disjoint words of `out`.
void unpackBitPlanes(const std::uint32_t* planes, std::int64_t n, int words, std::int64_t begin,
                     std::int64_t end, std::uint32_t* out);

}  // namespace particles
}  // namespace osk
