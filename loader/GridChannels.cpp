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
#include <cmath>

#include "foundations/Allocation.h"
#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "loader/GridChannelDecoder.h"
#include "loader/MirelanFrame.h"

namespace {

using osk::platform::ScopedLock;

float* loadChannel(float* const& slot) {
    return __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
}
void publishChannel(float*& slot, float* buffer) {
    __atomic_store_n(&slot, buffer, __ATOMIC_RELEASE);
}

enum class Lookup { none, found, invalid };

// The record walk over `comprData`: from word 0, while two words remain and the length word is
// above 0; the first record of the channel wins. A record whose payload reaches past the block
// is invalid.
Lookup findRecord(const std::int32_t* block, std::int32_t words, int channel,
                  const std::int32_t*& payload, std::int64_t& payloadWords) {
    if (!block) return Lookup::none;
    std::int64_t i = 0;
    while (i < static_cast<std::int64_t>(words) - 1 && block[i + 1] > 0) {
        std::int64_t length = block[i + 1];
        if (block[i] == channel) {
            if (length > words - (i + 2)) return Lookup::invalid;
            payload = block + i + 2;
            payloadWords = length;
            return Lookup::found;
        }
        i += length + 2;
    }
    return Lookup::none;
}

}  // namespace

const float* MirelanFrameData::channelData(int channel) {
    if (channel < 0 || channel >= kChannelCount) return nullptr;
    // Packed colour already expanded into all three colour channels: nothing to do.
    if (channel == 18 && loadChannel(channels[7]) && loadChannel(channels[8]) &&
        loadChannel(channels[9]))
        return nullptr;
    {
        ScopedLock hold(channelLocks[channel]);
        const std::int64_t n = cellCount();
        const bool cellsOk = n >= 0 && n <= osk::kMaxGridCells;
        if (!loadChannel(channels[channel]) && cellsOk) {
            const std::int32_t* payload = nullptr;
            std::int64_t words = 0;
            Lookup found = findRecord(comprData, comprDataSzInts, channel, payload, words);
            if (found == Lookup::invalid) {
                logMessage("Invalid cache file!!!\n");
            } else if (found == Lookup::found &&
                       !recordCanFillGrid(channel, payload, words * 4, n)) {
                logMessage("Invalid cache file!!!\n");
            } else if (found == Lookup::found) {
                float* buffer = nullptr;
                if (newArray(buffer, n + 4)) {
                    bool ok = channel == 18 ? inflatePackedColour(payload, words * 4, buffer, n)
                                            : decodeGridRecord(codecs[channel], payload, words * 4,
                                                               buffer, n + 4);
                    if (ok) {
                        publishChannel(channels[channel], buffer);
                    } else {
                        logMessage("Invalid cache file!!!\n");
                        delete[] buffer;
                    }
                }
            }
        }
        if (channel == 18 && cellsOk && channels[18]) expandPackedColour(n);
        if (channel == 3 && cellsOk && !loadChannel(channels[3])) computeSpeed(n);
    }
    if (channel >= 7 && channel <= 9 && !loadChannel(channels[channel])) channelData(18);
    // The packed buffer is never handed out: it is released once the colours are filled.
    if (channel == 18) return nullptr;
    return loadChannel(channels[channel]);
}

// Lock 18 is held. Fills those of 7, 8 and 9 that are null from the packed values, then
// releases the packed buffer. When a colour buffer cannot be had nothing is published and the
// packed buffer stays for a later request.
void MirelanFrameData::expandPackedColour(std::int64_t n) {
    ScopedLock red(channelLocks[7]), green(channelLocks[8]), blue(channelLocks[9]);
    float* fresh[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        if (channels[7 + k]) continue;
        if (!newArray(fresh[k], n)) {
            for (float*& f : fresh) {
                delete[] f;
                f = nullptr;
            }
            return;
        }
    }
    const unsigned char* packed = reinterpret_cast<const unsigned char*>(channels[18]);
    // Red is byte 2 of a cell, green byte 1, blue byte 0; byte 3 is not used.
    static const int kByteOf[3] = {2, 1, 0};
    for (int k = 0; k < 3; ++k) {
        if (!fresh[k]) continue;
        float* out = fresh[k];
        const unsigned char* in = packed + kByteOf[k];
        for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[4 * i]) / 255.0f;
        publishChannel(channels[7 + k], out);
    }
    delete[] channels[18];
    channels[18] = nullptr;
}

// Lock 3 is held. The length of the velocity, when all three velocity channels can be produced.
void MirelanFrameData::computeSpeed(std::int64_t n) {
    const float* v[3];
    for (int a = 0; a < 3; ++a) {
        v[a] = channelData(4 + a);
        if (!v[a]) return;
    }
    float* speed = nullptr;
    if (!newArray(speed, n)) return;
    for (std::int64_t i = 0; i < n; ++i) {
        float x = v[0][i], y = v[1][i], z = v[2][i];
        speed[i] = std::sqrt(x * x + y * y + z * z);
    }
    publishChannel(channels[3], speed);
}
