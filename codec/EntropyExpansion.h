// The decoding loop of the entropy decoder, templated on where the values go (a sink), so that
// a caller can fold its own work on each value into the loop that reads them: the block
// expansion integrates every value while the next code is looked up. Included by the codec's
// sources only.
//
// A sink has two inline members, called for the values of a piece in order, each value once:
//   literal(i, v)  value i of the piece is v;
//   run(i, k, v)   values i .. i + k - 1 are all v (a run, or the zeros a stream leaves).
//
// Reading: while eight bytes of the stream are left, the reader is refilled without a branch
// and then gives four first-level codes (at most 12 bits each, so 48 of the 56 bits it holds)
// without looking at its level again; within those eight bytes no code can overrun the stream.
// Anything else (a longer code, the last bytes of the stream, a piece's last values) is read
// one code at a time by nextSymbol, which refills as needed and checks the stream's end after
// every code.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codec/EntropyDecoder.h"
#include "foundations/Log.h"

namespace osk {
namespace codec {

inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The plain sink: an array of the values.
struct ArraySink {
    std::int32_t* values;
    void literal(std::int64_t i, std::int32_t v) { values[i] = v; }
    void run(std::int64_t i, std::int64_t k, std::int32_t v) {
        std::fill(values + i, values + i + k, v);
    }
};

}  // namespace codec
}  // namespace osk

template <bool Direct>
inline bool EntropyDecoder::nextSymbol(osk::codec::BitReader& in, std::int32_t& value) const {
    if (in.avail < 32) in.refill();
    if (Direct) {
        value = osk::codec::wrapAdd(std::int32_t(std::uint32_t(in.buf) & directMask_),
                                    code_.minValue);
        in.consume(code_.symbolCount);
        return !in.overran();
    }
    const std::uint32_t* table = table_.Data();
    std::uint32_t e = table[in.buf & tableMask_];
    if ((e & (kLink | kWalk)) == kLink) {
        in.consumeEntry(e);
        const std::uint32_t sub = e >> 8;
        e = table[(sub >> 4) + (in.buf & ((1u << (sub & 15u)) - 1u))];
    }
    if ((e & kLink) == 0) {
        if (e & kPair) {  // a pair read alone gives its first value
            const PairValues& pair = pairs_.Data()[e >> 8];
            in.consume(int(pair.firstLength));
            value = pair.first;
        } else {
            in.consumeEntry(e);
            value = leafValues_.Data()[e >> 8];
        }
        return !in.overran();
    }
    in.consumeEntry(e);
    const osk::codec::CodeTreeNode* node = code_.tree + (e >> 8);
    while (node->child[0]) {
        if (in.avail == 0) in.refill();
        node = node->child[in.buf & 1u];
        in.consume(1);
    }
    value = osk::codec::wrapAdd(node->value, code_.minValue);
    return !in.overran();
}

// Literals into the sink from value i on, until value n (true, marker 0), a run marker (true,
// marker < 0, i at the value it repeats into) or a code that overran the stream (false).
template <bool Direct, bool Pairs, class Sink>
inline bool EntropyDecoder::literals(Sink& sink, osk::codec::BitReader& in, std::int64_t& i,
                                     std::int64_t n, std::int32_t& last,
                                     std::int32_t& marker) const {
    using osk::codec::wrapAdd;
    const std::int32_t base = base_;
    marker = 0;
    for (;;) {
        if (Direct) {
            const int width = code_.symbolCount;
            const int perRefill = 56 / width;
            const std::uint32_t fieldMask = directMask_;
            const std::int32_t minValue = code_.minValue;
            while (n - i >= perRefill && in.canRefillFast()) {
                in.refillFast();
                for (int u = 0; u < perRefill; ++u) {
                    const std::int32_t v = wrapAdd(std::int32_t(std::uint32_t(in.buf) & fieldMask),
                                                   minValue);
                    in.consume(width);
                    if (v < 0) {
                        marker = v;
                        return true;
                    }
                    last = wrapAdd(base, v);
                    sink.literal(i++, last);
                }
            }
        } else {
            const std::uint32_t* const table = table_.Data();
            const std::int32_t* const values = leafValues_.Data();
            const PairValues* const pairs = pairs_.Data();
            const std::uint32_t mask = tableMask_;
            bool plain = true;
            while (plain && i < n && in.canRefillFast()) {
                in.refillFast();
                for (int u = 0; u < 4; ++u) {
                    const std::uint32_t e = table[in.buf & mask];
                    if (e & (kLink | kPair)) {
                        if (Pairs && !(e & kLink) && n - i >= 2) {
                            const PairValues& pair = pairs[e >> 8];
                            in.consumeEntry(e);
                            sink.literal(i, wrapAdd(base, pair.first));
                            last = wrapAdd(base, pair.second);
                            sink.literal(i + 1, last);
                            i += 2;
                            if (i == n) return true;
                            continue;
                        }
                        plain = false;
                        break;
                    }
                    in.consumeEntry(e);
                    const std::int32_t v = values[e >> 8];
                    if (v < 0) {
                        marker = v;
                        return true;
                    }
                    last = wrapAdd(base, v);
                    sink.literal(i++, last);
                    if (i == n) return true;
                }
            }
        }
        if (i >= n) return true;
        std::int32_t v = 0;
        if (!nextSymbol<Direct>(in, v)) return false;
        if (v < 0) {
            marker = v;
            return true;
        }
        last = wrapAdd(base, v);
        sink.literal(i++, last);
    }
}

template <bool Direct, bool Pairs, class Sink>
inline void EntropyDecoder::expandPiece(Sink& sink, std::int64_t n) {
    // The reader lives in registers for the whole piece.
    osk::codec::BitReader in = in_;
    std::int64_t i = 0;
    while (i < n) {
        if (pending_ > 0) {
            const std::int64_t k = pending_ < n - i ? pending_ : n - i;
            sink.run(i, k, last_);
            i += k;
            pending_ -= k;
            continue;
        }
        if (status_ != Status::complete) break;
        std::int32_t last = last_, marker = 0;
        const bool inStream = literals<Direct, Pairs>(sink, in, i, n, last, marker);
        last_ = last;
        if (!inStream) {
            status_ = Status::truncated;
            break;
        }
        if (marker >= 0) break;  // the piece is full
        if (expandDone_ + i == 0) {  // nothing to repeat
            status_ = Status::malformed;
            break;
        }
        const std::int64_t room = expandTotal_ - (expandDone_ + i);
        if (marker == INT32_MIN || -std::int64_t(marker) > room) {
            logMessage("DecodeAndExpand - constant sequence longer than expected\n");
            status_ = Status::runTooLong;
            pending_ = room;
        } else {
            pending_ = -std::int64_t(marker);
        }
    }
    if (i < n) sink.run(i, n - i, 0);
    expandDone_ += n;
    in_ = in;
}

template <class Sink>
inline EntropyDecoder::Status EntropyDecoder::expandInto(Sink& sink, std::int64_t n) {
    if (n <= 0) return status_;
    std::int64_t inSequence = expandTotal_ - expandDone_;
    if (inSequence < 0) inSequence = 0;
    const std::int64_t k = n < inSequence ? n : inSequence;
    if (k > 0) {
        if (direct_)
            expandPiece<true, false>(sink, k);
        else if (hasPairs_)
            expandPiece<false, true>(sink, k);
        else
            expandPiece<false, false>(sink, k);
    }
    if (k < n) {
        sink.run(k, n - k, 0);
        expandDone_ += n - k;
    }
    return status_;
}
