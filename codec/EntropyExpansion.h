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
// and then gives a fixed number of codes without looking at its level again: four when most
// codes are of the first level (at most 12 bits each, so 48 of the 56 bits it holds; a code of
// the second level refills first when fewer than its 22 bits are left, and ends the four), two
// when many are longer (at most 26 bits each: a first level of up to 16 bits, a second of up to
// 10). Within those eight bytes no code can overrun the
// stream. Anything else (a code longer still, the last bytes of the stream, a piece's last
// values) is read one code at a time by nextSymbol, which refills as needed and checks the
// stream's end after every code.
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
            value = leafValue(e);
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
template <int Form, class Sink>
inline bool EntropyDecoder::literals(Sink& sink, osk::codec::BitReader& in, std::int64_t& i,
                                     std::int64_t n, std::int32_t& last,
                                     std::int32_t& marker) const {
    using osk::codec::wrapAdd;
    constexpr bool Direct = Form == kDirectForm;
    constexpr bool Pairs = Form == kPairForm;
    // Codes per refill: four of a first level of up to 12 bits, or two of up to 26 bits (a first
    // level of up to 16 bits and a second of up to 10).
    constexpr int K = Form == kLongForm ? 2 : 4;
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
            const std::int32_t leafMin = leafMin_;
            const PairValues* const pairs = pairs_.Data();
            const std::uint32_t mask = tableMask_;
            bool fast = true;
            while (fast && i < n && in.canRefillFast()) {
                in.refillFast();
                for (int u = 0; u < K; ++u) {
                    std::uint32_t e = table[in.buf & mask];
                    bool second = false;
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
                        // A code of the second level (nothing is consumed before it is known
                        // to be one): its bits follow the first level's.
                        if ((e & (kLink | kWalk)) != kLink) {
                            fast = false;
                            break;
                        }
                        if (K > 2 && in.avail < kMaxShortCode) {
                            if (!in.canRefillFast()) {
                                fast = false;
                                break;
                            }
                            in.refillFast();
                        }
                        const std::uint32_t sub = e >> 8;
                        const std::uint32_t leaf =
                            table[(sub >> 4) + ((in.buf >> (e & kLengthMask)) &
                                                ((1u << (sub & 15u)) - 1u))];
                        if (leaf & kLink) {
                            fast = false;
                            break;
                        }
                        in.consumeEntry(e);
                        e = leaf;
                        second = true;
                    }
                    in.consumeEntry(e);
                    const std::int32_t v = wrapAdd(std::int32_t(e >> 8), leafMin);
                    if (v < 0) {
                        marker = v;
                        return true;
                    }
                    last = wrapAdd(base, v);
                    sink.literal(i++, last);
                    if (i == n) return true;
                    // Four codes per refill count on 12 bits each: after a longer one, refill.
                    if (K > 2 && second) break;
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

template <int Form, class Sink>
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
        const bool inStream = literals<Form>(sink, in, i, n, last, marker);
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
        switch (form_) {
            case kDirectForm:
                expandPiece<kDirectForm>(sink, k);
                break;
            case kPairForm:
                expandPiece<kPairForm>(sink, k);
                break;
            case kLongForm:
                expandPiece<kLongForm>(sink, k);
                break;
            default:
                expandPiece<kShortForm>(sink, k);
                break;
        }
    }
    if (k < n) {
        sink.run(k, n - k, 0);
        expandDone_ += n - k;
    }
    return status_;
}
