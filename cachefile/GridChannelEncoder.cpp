/*
 * Turns a frame's decoded grid channels into one block of 32-bit words, a run of records in
 * ascending channel order. Each selected channel is packed into a reused byte payload, by the grid
 * codec or, for colour, by zlib, and then appended behind a small header. Value ranges are written
 * to the frame as the loop goes, and the speed's range is derived from the velocity afterwards.
 * The frame's record block is replaced as the last step, so a failure on the way leaves the old
 * one in place.
 */
#include "cachefile/GridChannelEncoder.h"

#include <cmath>
#include <cstring>

#include "cachefile/ParticleChannelEncoder.h"
#include "codec/Zip.h"
#include "foundations/Allocation.h"
#include "frame/MirelanFrame.h"
#include "frame/OskFormat.h"

namespace {

using WordArray = iArray<std::int32_t, std::int64_t, 0>;

// Appends one record: channel, payload length in words, the payload padded to whole words.
bool appendRecord(WordArray& block, int channel, const ByteArray& payload) {
    using osk::format::kRecordHeaderWords;
    // Rounds up to whole words: 5 bytes take 2 words, and the 3 bytes the copy below does not
    // reach are padding. An empty payload counts as a failure.
    std::int64_t words = (payload.Count() + 3) / 4;
    if (words <= 0 || words > INT32_MAX - kRecordHeaderWords) return false;
    std::int64_t at = block.Count();
    std::int32_t zero = 0;
    if (!block.SetSize(at + kRecordHeaderWords + words, &zero, false)) return false;
    block[at] = channel;
    block[at + 1] = static_cast<std::int32_t>(words);
    std::memcpy(block.Data() + at + kRecordHeaderWords, payload.Data(),
                static_cast<std::size_t>(payload.Count()));
    return true;
}

// The negated test also sends NaN to 0, so lround gets only values between 0 and 1; 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// The packed colour payload: the stream's length (int64), then the zlib stream of one 4-byte
// value per cell (byte 2 red, byte 1 green, byte 0 blue).
bool packColour(MirelanFrameData& frame, std::int64_t cells, ByteArray& payload) {
    const float* r = frame.channels[osk::kGridRed];
    const float* g = frame.channels[osk::kGridGreen];
    const float* b = frame.channels[osk::kGridBlue];
    // The three colours are packed together, so one missing buffer fails the encoding, whereas a
    // missing ordinary channel is skipped.
    if (!r || !g || !b) return false;
    ByteArray packed;
    if (!packed.SetSize(cells * 4, nullptr, true)) return false;
    auto* bytes = reinterpret_cast<std::uint8_t*>(packed.Data());
    for (std::int64_t i = 0; i < cells; ++i) {
        bytes[4 * i + 0] = toByte(b[i]);
        bytes[4 * i + 1] = toByte(g[i]);
        bytes[4 * i + 2] = toByte(r[i]);
        bytes[4 * i + 3] = 0;
    }
    payload.SetSize(0);
    // The stream's length is known only after compression, so a zero holds its place at the front,
    // zipBuffer appends behind it, and the real length, without the prefix, is copied over it.
    std::int64_t streamBytes = 0;
    if (!appendBytes(payload, &streamBytes, osk::format::kPackedLengthBytes) ||
        !zipBuffer(packed.Data(), packed.Count(), payload))
        return false;
    streamBytes = payload.Count() - osk::format::kPackedLengthBytes;
    std::memcpy(payload.Data(), &streamBytes, osk::format::kPackedLengthBytes);
    return true;
}

// A channel without a finite value keeps the range the frame already had.
void setRange(MirelanFrameData& frame, int k, const float* values, std::int64_t cells) {
    float lo = 0.0f, hi = 0.0f;
    if (values && finiteRange(values, cells, lo, hi)) {
        frame.rangeMin[k] = lo;
        frame.rangeMax[k] = hi;
    }
}

// The speed is not stored: its range is that of the velocity's length, when the speed is not
// there already.
void setSpeedRange(MirelanFrameData& frame, std::int64_t cells) {
    const float* vx = frame.channels[osk::kGridVelocityX];
    const float* vy = frame.channels[osk::kGridVelocityY];
    const float* vz = frame.channels[osk::kGridVelocityZ];
    if (frame.channels[osk::kGridSpeed] || !vx || !vy || !vz) return;
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    for (std::int64_t i = 0; i < cells; ++i) {
        float s = std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
        // Skips NaN and infinity, including a speed whose squares overflowed; a velocity of (3, 4,
        // 0) counts as 5.
        if (!std::isfinite(s)) continue;
        if (!any || s < lo) lo = s;
        if (!any || s > hi) hi = s;
        any = true;
    }
    if (any) {
        frame.rangeMin[osk::kGridSpeed] = lo;
        frame.rangeMax[osk::kGridSpeed] = hi;
    }
}

}  // namespace

// Leaves lo and hi untouched when it returns false; NaN, 2, -1 gives -1 and 2.
bool finiteRange(const float* values, std::int64_t n, float& lo, float& hi) {
    bool any = false;
    for (std::int64_t i = 0; i < n; ++i) {
        float v = values[i];
        if (!std::isfinite(v)) continue;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    }
    return any;
}

bool encodeGridChannels(MirelanFrameData& frame, std::uint32_t mask,
                        const CodecSettings& settings) {
    std::int64_t cells = frame.cellCount();
    const std::int32_t dims[3] = {frame.resolution[0], frame.resolution[1], frame.resolution[2]};
    WordArray block;
    ByteArray payload;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        // The backup-frame bit of the mask is a flag, not a channel, so it is removed before the
        // test.
        if (!(mask & ~osk::kMaskBackupFrame & osk::gridChannelBit(k))) continue;
        if (k == osk::kGridPackedColour) {
            if (!packColour(frame, cells, payload) || !appendRecord(block, k, payload))
                return false;
            for (int c = osk::kGridRed; c <= osk::kGridBlue; ++c)
                setRange(frame, c, frame.channels[c], cells);
            continue;
        }
        const float* values = frame.channels[k];
        if (!values) continue;
        if (!encodeGridRecord(values, dims, settings, payload) || !appendRecord(block, k, payload))
            return false;
        setRange(frame, k, values, cells);
    }

    setSpeedRange(frame, cells);

    // The new block is allocated and filled before the old one is released. At least one word is
    // allocated, so a frame without records still gets a block, with a size of 0.
    std::int32_t* words = nullptr;
    if (block.Count() > INT32_MAX || !newArray(words, block.Count() > 0 ? block.Count() : 1))
        return false;
    if (block.Count() > 0)
        std::memcpy(words, block.Data(), static_cast<std::size_t>(block.Count()) * 4);
    releaseArray(frame.comprData);
    frame.comprData = words;
    frame.comprDataSzInts = static_cast<std::int32_t>(block.Count());
    return true;
}
