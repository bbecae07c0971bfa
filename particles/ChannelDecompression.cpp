// Decoding a particle channel from the bytes the file stored, by its method:
//   0  the decoded bytes themselves
//   1  one zlib stream of the decoded bytes
//   2  one one-dimensional codec record of the values, particle-major
//   3  the same, component-major (word 0 of every particle, then word 1, ...)
//   4  one zlib stream of bit planes (BitPlanes.h), unpacked by the PRTIN job
// Every method must give exactly count x words x 4 bytes: stored data of another size does not
// belong to this group and the channel fails to decode, whatever the stream would have given.
#include <cstring>
#include <new>

#include "codec/RecordHeader.h"
#include "codec/SGCompressor.h"
#include "codec/Zip.h"
#include "foundations/Allocation.h"
#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "frame/PGroup.h"
#include "particles/BitPlanes.h"
#include "particles/PRTIN.h"

using Group = MirelanFrameData::PGroup;
using namespace osk::format;

namespace {
// Empties an array and gives its block back (SetSize keeps the block).
template <class Array>
void releaseArray(Array& array) {
    array.~Array();
    new (&array) Array(0, 4);
}

// Whether the stored bytes can possibly give `size` decoded bytes, as far as that shows without
// decoding: a raw channel by its length, a zlib stream by what deflate can expand to, a codec
// record by the number of values it describes. Unknown methods are left to the decoder.
bool storedCanFill(const Group::ChannelRecord& record, int channel, std::int32_t count,
                   std::int64_t size) {
    if (size < 0 || static_cast<std::int64_t>(count) > osk::kMaxParticles) return false;
    const std::int64_t stored = record.compressed.Count();
    switch (record.method) {
        case kMethodStored:
            return stored == size;
        case kMethodZlib:
            return zlibCanInflateTo(stored, size);
        case kMethodCodec:
        case kMethodCodecByComponent: {
            std::int64_t described = -1;
            return SGCompressor<1>::describedValues(record.compressed.Data(), stored, described) &&
                   described == size / 4;
        }
        case kMethodBitPlanes:
            return zlibCanInflateTo(
                stored, osk::particles::bitPlaneWords(count, Group::wordsOf(channel)) * 4);
        default:
            return true;
    }
}

// Empties an undecodable channel: it then has no data, as the host sees it.
void discardChannel(Group::ChannelRecord& record, int channel) {
    logMessage("Error decompressing particle channel %d with method %d\n", channel,
               record.method);
    releaseArray(record.compressed);
    releaseArray(record.decoded);
    releaseArray(record.rangeMinimum);
    releaseArray(record.rangeMaximum);
}

// Word k of particle i from scratch[k x n + i] to out[i x words + k].
template <int Words>
void interleaveFixed(const float* scratch, std::int64_t n, float* out) {
    for (std::int64_t i = 0; i < n; ++i)
        for (int k = 0; k < Words; ++k) out[i * Words + k] = scratch[k * n + i];
}

void interleave(const float* scratch, std::int64_t n, int words, float* out) {
    switch (words) {
        case 1:
            interleaveFixed<1>(scratch, n, out);
            break;
        case 2:
            interleaveFixed<2>(scratch, n, out);
            break;
        case 3:
            interleaveFixed<3>(scratch, n, out);
            break;
        default:
            break;  // no channel has another width
    }
}

// A zlib stream that inflates to exactly `length` bytes at dst.
bool inflateExactly(const Group::ChannelRecord& record, void* dst, std::int64_t length) {
    std::int64_t produced = 0;
    if (!unzipBuffer(record.compressed.Data(), record.compressed.Count(), dst, length, &produced))
        return false;
    return produced == length;
}
}  // namespace

void Group::dropDecoded(int channel) {
    ChannelRecord* r = record(channel);
    if (!r) return;
    r->decoded.SetSize(0);
    r->ready.store(false, std::memory_order_release);
}

bool Group::decodeCodecRecord(int channel, const void* stored, std::int64_t storedLength,
                              bool componentMajor) {
    SGCompressor<1>* codec = channelCodec(channel);
    if (!codec) return false;
    // The record must describe exactly the channel's values: fewer would leave some unwritten.
    const std::int64_t values = decodedLength(channel) / 4;
    std::int64_t described = -1;
    if (!SGCompressor<1>::describedValues(stored, storedLength, described) || described != values)
        return false;
    float* out = reinterpret_cast<float*>(decodedBuffer(channel));
    float* scratch = nullptr;
    if ((!out && values > 0) || (componentMajor && !newArray(scratch, values))) {
        dropDecoded(channel);
        return false;
    }
    float* target = componentMajor ? scratch : out;
    // The zones of a zoned record need not cover every value; the rest are 0.
    const bool zoned =
        storedLength >= 2 &&
        osk::codec::readU16(static_cast<const std::uint8_t*>(stored)) == osk::codec::kZonedMarker;
    if (zoned && values > 0) std::memset(target, 0, static_cast<std::size_t>(values) * 4);

    const bool ok = codec->Decompress(stored, storedLength, target, values);
    if (ok && componentMajor) interleave(scratch, count, wordsOf(channel), out);
    releaseArray(scratch);
    if (!ok) dropDecoded(channel);
    return ok;
}

bool Group::decodeBitPlanes(int channel, ChannelRecord& record) {
    const int words = wordsOf(channel);
    const std::int64_t planeWords = osk::particles::bitPlaneWords(count, words);
    std::uint32_t* planes = nullptr;
    if (planeWords > 0 && !newArray(planes, planeWords)) return false;
    bool ok = inflateExactly(record, planes, planeWords * 4);
    if (ok && planeWords > 0) {
        PRTIN job(planes, channel, &record.decoded);
        ok = job.unpack();
    }
    releaseArray(planes);
    return ok;
}

bool Group::decompressChannel(int channel, bool freeCompressed) {
    if (channel < 0 || channel >= kChannelCount) return false;
    ChannelRecord* made = this->record(channel);
    if (!made) {
        logMessage("PGroup::decompressChannel failed: no compression data!");
        return false;
    }
    ChannelRecord& record = *made;
    if (record.ready.load(std::memory_order_acquire)) return true;

    osk::platform::ScopedLock hold(record.lock);
    if (record.decoded.Count() > 0) {
        record.ready.store(true, std::memory_order_release);
        return true;
    }
    if (record.compressed.Count() == 0) {
        logMessage("PGroup::decompressChannel failed: no compression data!");
        return false;
    }
    if (record.method < kMethodStored || record.method > kMethodBitPlanes) return false;

    const std::int64_t size = decodedLength(channel);
    bool ok = storedCanFill(record, channel, count, size);
    if (ok && size > 0 && !record.decoded.SetSize(size, nullptr, true)) return false;
    if (ok) {
        switch (record.method) {
            case kMethodStored:  // storedCanFill: exactly as long as the channel
                if (size > 0)
                    std::memcpy(record.decoded.Data(), record.compressed.Data(),
                                static_cast<std::size_t>(size));
                break;
            case kMethodZlib:
                ok = inflateExactly(record, record.decoded.Data(), size);
                break;
            case kMethodCodec:
            case kMethodCodecByComponent:
                ok = decodeCodecRecord(channel, record.compressed.Data(), record.compressed.Count(),
                                       record.method == kMethodCodecByComponent);
                break;
            default:  // kMethodBitPlanes
                ok = decodeBitPlanes(channel, record);
                break;
        }
    }
    if (!ok) {
        discardChannel(record, channel);
        // The group no longer has positions: the frame counts its groups with positions again.
        if (channel == kPositionChannel && owner) owner->positionsChanged();
        return false;
    }
    if (freeCompressed) releaseArray(record.compressed);
    if (record.decoded.Count() > 0) record.ready.store(true, std::memory_order_release);
    return true;
}

bool Group::keepStoredChannel(int channel) {
    ChannelRecord* made = this->record(channel);
    if (!made) return channel >= 0 && channel < kChannelCount;  // nothing stored
    ChannelRecord& record = *made;
    osk::platform::ScopedLock hold(record.lock);
    if (record.compressed.Count() == 0 || record.decoded.Count() > 0) return true;
    if (storedCanFill(record, channel, count, decodedLength(channel))) return true;
    discardChannel(record, channel);
    return false;
}
