/*
 * Packs one particle channel by the chosen method: a plain copy, a zlib stream, a codec record or
 * zlib over bit planes. The two reordering helpers fill a scratch array that is then compressed,
 * and every failure ends at one exit that empties the output.
 */
#include "cachefile/ParticleChannelEncoder.h"

#include <climits>
#include <cstring>
#include <vector>

#include "codec/Zip.h"
#include "frame/OskFormat.h"

namespace {

// Word k of particle i goes to word k * count + i.
bool toComponentMajor(const std::uint32_t* in, int words, std::int64_t count,
                      iArray<std::uint32_t, std::int64_t, 0>& out) {
    // With 3 particles of 2 words, word 1 of particle 0 moves from index 1 to index 3.
    if (!out.SetSize(words * count, nullptr, true)) return false;
    for (std::int64_t i = 0; i < count; ++i)
        for (int k = 0; k < words; ++k) out[k * count + i] = in[i * words + k];
    return true;
}

// Plane p = k * 32 + b holds bit b of word k of every particle, particle i at bit i % 32 of
// plane word i / 32.
bool toBitPlanes(const std::uint32_t* in, int words, std::int64_t count,
                 iArray<std::uint32_t, std::int64_t, 0>& out) {
    std::int64_t planeWords = (count + 31) / 32;
    std::uint32_t zero = 0;
    // The planes must start as zeros because the loop only ORs in set bits. 33 particles need 2
    // words per plane; bit 3 of word 1 of particle 40 lands in plane 35, word 1, bit 8.
    if (!out.SetSize(planeWords * words * 32, &zero, true)) return false;
    for (int k = 0; k < words; ++k) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint32_t w = in[i * words + k];
            std::uint32_t bit = 1u << (i % 32);
            for (int b = 0; w != 0 && b < 32; ++b, w >>= 1)
                if (w & 1u) out[(k * 32 + b) * planeWords + i / 32] |= bit;
        }
    }
    return true;
}

}  // namespace

bool encodeParticleChannel(int method, int words, std::int64_t count, const char* decoded,
                           ByteArray& out, const CodecSettings& settings) {
    // Cleared first because appendBytes and zipBuffer add to what the array holds.
    out.SetSize(0);
    if (count < 0 || words < 0) return false;
    std::int64_t bytes = count * words * 4;
    const auto* in = reinterpret_cast<const std::uint32_t*>(decoded);
    // Declared outside the switch because `values` may point into it while the codec reads.
    iArray<std::uint32_t, std::int64_t, 0> scratch;
    bool ok = false;
    using namespace osk::format;
    switch (method) {
        case kMethodStored:
            ok = appendBytes(out, decoded, bytes);
            break;
        case kMethodZlib:
            ok = zipBuffer(decoded, bytes, out);
            break;
        case kMethodCodec:
        case kMethodCodecByComponent: {
            // The record's single dimension is a 32-bit count of words, not particles; a larger
            // product leaves `ok` false.
            if (count * words > INT32_MAX) break;
            const std::uint32_t* values = in;
            if (method == kMethodCodecByComponent) {
                if (!toComponentMajor(in, words, count, scratch)) break;
                values = scratch.Data();
            }
            std::int32_t dims[1] = {static_cast<std::int32_t>(count * words)};
            ok = encodeCodecRecord<1>(reinterpret_cast<const float*>(values), dims, settings, out);
            break;
        }
        case kMethodBitPlanes:
            ok = toBitPlanes(in, words, count, scratch) &&
                 zipBuffer(scratch.Data(), scratch.Count() * 4, out);
            break;
        default:
            break;
    }
    // Drops whatever a failed step had already written.
    if (!ok) out.SetSize(0);
    return ok;
}
