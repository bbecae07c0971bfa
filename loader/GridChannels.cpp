// Grid channel access: a channel is expanded from its record on the first request, under that
// channel's lock, and kept until the frame is destroyed or loaded again.
//
// Two rules make concurrent first requests safe:
//   - A channel buffer is only ever set while it is null, under the channel's own lock, and
//     published with a release store; a pointer once handed out is never freed or replaced
//     while the frame lives. Readers outside the lock load it with acquire.
//   - The packed colour record (18) fills only those of 7, 8 and 9 that are still null, holding
//     lock 18 and then the lock of each of them. Colour requests release their own lock before
//     they take lock 18, and nothing holds 7, 8 or 9 while taking 18, so the order 18 -> 7, 8, 9
//     never meets its reverse; the speed channel takes 3 -> 4, 5, 6 likewise.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundations/Allocation.h"
#include "foundations/ChannelBuffers.h"
#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "frame/ChannelRecords.h"
#include "frame/MirelanFrame.h"
#include "jobs/TaskPool.h"
#include "loader/GridChannelDecoder.h"

namespace {

using osk::kGridBlue;
using osk::kGridGreen;
using osk::kGridPackedColour;
using osk::kGridRed;
using osk::kGridSpeed;
using osk::kGridVelocityX;
using osk::platform::ScopedLock;

float* loadChannel(float* const& slot) {
    return __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
}
void publishChannel(float*& slot, float* buffer) {
    __atomic_store_n(&slot, buffer, __ATOMIC_RELEASE);
}

using Lookup = ChannelRecordLookup;

// Work on a channel of n cells is cut into pieces of this many cells for the task pool.
constexpr std::int64_t kPieceCells = std::int64_t(1) << 19;

std::int64_t pieces(std::int64_t n) {
    return (n + kPieceCells - 1) / kPieceCells;
}

// A channel buffer for n cells and the four spare floats. Pages never touched are first
// touched by the threads of the task pool, so that their faults are taken in parallel rather
// than one after the other by the decoder.
float* channelBuffer(std::int64_t n) {
    bool fresh = false;
    float* buffer = osk::acquireChannelBuffer(n + 4, &fresh);
    if (buffer && fresh && osk::jobs::parallelThreads() > 1) {
        const std::int64_t total = n + 4;
        osk::jobs::parallelFor(pieces(total), [&](std::int64_t piece) {
            const std::int64_t end = std::min(total, (piece + 1) * kPieceCells);
            for (std::int64_t i = piece * kPieceCells; i < end; i += 1024) buffer[i] = 0.0f;
        });
    }
    return buffer;
}

// Cells [begin, end) of the packed values into those of red, green and blue (7, 8, 9) that are
// given: byte / 255.0f, the division as the single-precision one (so SSE2 gives the same floats).
void expandColours(const unsigned char* packed, std::int64_t begin, std::int64_t end,
                   float* const colours[3]) {
    static const int kByteOf[3] = {2, 1, 0};
    std::int64_t i = begin;
#if defined(__SSE2__)
    if (colours[0] && colours[1] && colours[2]) {
        const __m128i mask = _mm_set1_epi32(0xFF);
        const __m128 d = _mm_set1_ps(255.0f);
        for (; i + 4 <= end; i += 4) {
            const __m128i cells =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + 4 * i));
            for (int k = 0; k < 3; ++k) {
                const __m128i bytes = _mm_and_si128(_mm_srli_epi32(cells, 8 * kByteOf[k]), mask);
                _mm_storeu_ps(colours[k] + i, _mm_div_ps(_mm_cvtepi32_ps(bytes), d));
            }
        }
    }
#endif
    for (int k = 0; k < 3; ++k) {
        float* __restrict out = colours[k];
        if (!out) continue;
        const unsigned char* in = packed + kByteOf[k];
        for (std::int64_t j = i; j < end; ++j) out[j] = static_cast<float>(in[4 * j]) / 255.0f;
    }
}

}  // namespace

const float* MirelanFrameData::channelData(int channel) {
    if (channel < 0 || channel >= kChannelCount) return nullptr;
    // Packed colour already expanded into all three colour channels: nothing to do.
    if (channel == kGridPackedColour && loadChannel(channels[kGridRed]) &&
        loadChannel(channels[kGridGreen]) && loadChannel(channels[kGridBlue]))
        return nullptr;
    {
        ScopedLock hold(channelLocks[channel]);
        const std::int64_t n = cellCount();
        const bool cellsOk = n >= 0 && n <= osk::kMaxGridCells;
        if (!loadChannel(channels[channel]) && cellsOk) {
            const std::int32_t* payload = nullptr;
            std::int64_t words = 0;
            Lookup found = findChannelRecord(comprData, comprDataSzInts, channel, payload, words);
            if (found == Lookup::invalid) {
                logMessage("Invalid cache file!!!\n");
            } else if (found == Lookup::found &&
                       !recordCanFillGrid(channel, payload, words * 4, n)) {
                logMessage("Invalid cache file!!!\n");
            } else if (found == Lookup::found) {
                if (float* buffer = channelBuffer(n)) {
                    bool ok =
                        channel == kGridPackedColour
                            ? inflatePackedColour(payload, words * 4, buffer, n)
                            : decodeGridRecord(codecs[channel], payload, words * 4, buffer, n + 4);
                    if (ok) {
                        publishChannel(channels[channel], buffer);
                    } else {
                        logMessage("Invalid cache file!!!\n");
                        osk::releaseChannelBuffer(buffer);
                    }
                }
            }
        }
        if (channel == kGridPackedColour && cellsOk && channels[kGridPackedColour])
            expandPackedColour(n);
        if (channel == kGridSpeed && cellsOk && !loadChannel(channels[kGridSpeed])) computeSpeed(n);
    }
    if (channel >= kGridRed && channel <= kGridBlue && !loadChannel(channels[channel]))
        channelData(kGridPackedColour);
    // The packed buffer is never handed out: it is released once the colours are filled.
    if (channel == kGridPackedColour) return nullptr;
    return loadChannel(channels[channel]);
}

// The packed colour's lock is held. Fills those of red, green and blue that are null from the
// packed values, then releases the packed buffer. When a colour buffer cannot be had nothing is
// published and the packed buffer stays for a later request.
void MirelanFrameData::expandPackedColour(std::int64_t n) {
    ScopedLock red(channelLocks[kGridRed]), green(channelLocks[kGridGreen]),
        blue(channelLocks[kGridBlue]);
    float* fresh[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        if (channels[kGridRed + k]) continue;
        fresh[k] = osk::acquireChannelBuffer(n);
        if (!fresh[k]) {
            for (float*& f : fresh) {
                osk::releaseChannelBuffer(f);
                f = nullptr;
            }
            return;
        }
    }
    const unsigned char* packed =
        reinterpret_cast<const unsigned char*>(channels[kGridPackedColour]);
    // Red is byte 2 of a cell, green byte 1, blue byte 0; byte 3 is not used. One pass over the
    // packed values fills the three colours, a piece of cells per task.
    osk::jobs::parallelFor(pieces(n), [&](std::int64_t piece) {
        const std::int64_t begin = piece * kPieceCells;
        const std::int64_t end = std::min(n, begin + kPieceCells);
        expandColours(packed, begin, end, fresh);
    });
    for (int k = 0; k < 3; ++k)
        if (fresh[k]) publishChannel(channels[kGridRed + k], fresh[k]);
    osk::releaseChannelBuffer(channels[kGridPackedColour]);
    channels[kGridPackedColour] = nullptr;
}

// The speed's lock is held. The length of the velocity, when all three velocity channels can be
// produced. The three components are independent requests: with a task pool they decode at once.
void MirelanFrameData::computeSpeed(std::int64_t n) {
    const float* v[3] = {nullptr, nullptr, nullptr};
    osk::jobs::parallelFor(3, [&](std::int64_t a) { v[a] = channelData(kGridVelocityX + int(a)); });
    for (int a = 0; a < 3; ++a)
        if (!v[a]) return;
    float* speed = osk::acquireChannelBuffer(n);
    if (!speed) return;
    osk::jobs::parallelFor(pieces(n), [&](std::int64_t piece) {
        const std::int64_t end = std::min(n, (piece + 1) * kPieceCells);
        for (std::int64_t i = piece * kPieceCells; i < end; ++i) {
            float x = v[0][i], y = v[1][i], z = v[2][i];
            speed[i] = std::sqrt(x * x + y * y + z * z);
        }
    });
    publishChannel(channels[kGridSpeed], speed);
}
