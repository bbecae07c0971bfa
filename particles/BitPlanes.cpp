#include "particles/BitPlanes.h"

#include <algorithm>
#include <cstring>

namespace osk {
namespace particles {

namespace {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(OSK_NO_SIMD)
// Plane words taken at once: one 64-byte line of each plane, so that every plane is read in
// sequential runs, and the transposes of the 16 lanes run side by side in vector registers.
constexpr int kLanes = 16;
typedef std::uint32_t LaneWords __attribute__((vector_size(kLanes * 4)));
inline std::uint32_t lane(const LaneWords& words, int l) {
    return words[l];
}
#else
// Without the compiler's vector types (or built with OSK_NO_SIMD): one plane word at a time.
constexpr int kLanes = 1;
typedef std::uint32_t LaneWords;
inline std::uint32_t lane(LaneWords word, int) {
    return word;
}
#endif

// One stage of the transpose: swaps the off-diagonal blocks of Width x Width bits inside every
// 2 Width x 2 Width block of each lane's matrix (row r of lane l is rows[r][l]).
template <int Width, class Row>
inline void transposeStage(Row (&rows)[32], std::uint32_t mask) {
    for (int base = 0; base < 32; base += 2 * Width) {
        for (int r = base; r < base + Width; ++r) {
            const Row t = ((rows[r] >> Width) ^ rows[r + Width]) & mask;
            rows[r] ^= t << Width;
            rows[r + Width] ^= t;
        }
    }
}

// Transposes the 32 x 32 bit matrix of every lane: blocks of 16, then 8 inside each, down to 1.
template <class Row>
inline void transposeRows(Row (&rows)[32]) {
    transposeStage<16>(rows, 0x0000FFFFu);
    transposeStage<8>(rows, 0x00FF00FFu);
    transposeStage<4>(rows, 0x0F0F0F0Fu);
    transposeStage<2>(rows, 0x33333333u);
    transposeStage<1>(rows, 0x55555555u);
}
}  // namespace

std::int64_t bitPlaneWords(std::int64_t n, int words) {
    return (n + 31) / 32 * words * 32;
}

void transpose32(std::uint32_t rows[32]) {
    std::uint32_t matrix[32];
    std::memcpy(matrix, rows, sizeof matrix);
    transposeRows(matrix);
    std::memcpy(rows, matrix, sizeof matrix);
}

void unpackBitPlanes(const std::uint32_t* planes, std::int64_t n, int words, std::int64_t begin,
                     std::int64_t end, std::uint32_t* out) {
    if (begin >= end || words <= 0) return;
    const std::int64_t planeWords = (n + 31) / 32;
    const std::int64_t firstBlock = begin / 32;
    const std::int64_t endBlock = (end + 31) / 32;
    // The words of up to three words per particle (every channel's width) are transposed
    // before any is stored, so that each particle's words are written side by side.
    constexpr int kWordsAtOnce = 3;
    LaneWords tiles[kWordsAtOnce][32];
    for (std::int64_t q0 = firstBlock; q0 < endBlock; q0 += kLanes) {
        const int lanes = static_cast<int>(std::min<std::int64_t>(kLanes, endBlock - q0));
        for (int k0 = 0; k0 < words; k0 += kWordsAtOnce) {
            const int group = std::min(kWordsAtOnce, words - k0);
            for (int g = 0; g < group; ++g) {
                // Row b of lane l: bit b of word k for the 32 particles of plane word q0 + l.
                LaneWords(&tile)[32] = tiles[g];
                const std::uint32_t* plane =
                    planes + static_cast<std::int64_t>(k0 + g) * 32 * planeWords + q0;
                for (int b = 0; b < 32; ++b, plane += planeWords) {
                    // 96 planes are too many streams for the hardware to follow by itself.
                    __builtin_prefetch(plane + 4 * kLanes);
                    if (lanes == kLanes) {
                        std::memcpy(&tile[b], plane, sizeof(LaneWords));
                    } else {
                        tile[b] = LaneWords{};
                        std::memcpy(&tile[b], plane, static_cast<std::size_t>(lanes) * 4);
                    }
                }
                transposeRows(tile);
            }
            for (int l = 0; l < lanes; ++l) {
                const std::int64_t base = (q0 + l) * 32;
                const std::int64_t first = std::max(begin, base);
                const std::int64_t last = std::min(end, base + 32);
                for (std::int64_t i = first; i < last; ++i) {
                    std::uint32_t* word = out + i * words + k0;
                    for (int g = 0; g < group; ++g) word[g] = lane(tiles[g][i - base], l);
                }
            }
        }
    }
}

}  // namespace particles
}  // namespace osk
