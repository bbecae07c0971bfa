// The fast bit reader of the entropy decoder: 64 bits at a time, least significant bit first,
// bounded by the end of the stream's bytes.
//
// Past the end it reads zero bits and counts them, so that decoding never reads outside the
// bytes and a code that reaches beyond them is detected (overran) after it is read.
#pragma once

#include <cstdint>

namespace osk {
namespace codec {

// One bit at a time, as the stream header and the symbol table are read. Reading past the end
// gives zero bits and sets `ended`.
struct BitCursor {
    const std::uint8_t* cursor = nullptr;
    const std::uint8_t* end = nullptr;
    int bitPos = 0;  // the next bit of *cursor
    bool ended = false;

    std::uint32_t bit() {
        if (cursor >= end) {
            ended = true;
            return 0;
        }
        std::uint32_t b = (*cursor >> bitPos) & 1u;
        if (++bitPos == 8) {
            bitPos = 0;
            ++cursor;
        }
        return b;
    }
    // An n-bit field (n <= 64), its first bit read as bit 0. Fields of up to 56 bits that end
    // at least eight bytes before the end are taken from one word.
    std::uint64_t bits(int n) {
        if (n <= 56 && end - cursor >= 8) {
            std::uint64_t word = 0;
            for (int k = 0; k < 8; ++k) word |= std::uint64_t(cursor[k]) << (8 * k);
            const std::uint64_t field =
                (word >> bitPos) & ((std::uint64_t(1) << n) - 1);  // n + bitPos <= 63
            bitPos += n;
            cursor += bitPos >> 3;
            bitPos &= 7;
            return field;
        }
        std::uint64_t field = 0;
        for (int k = 0; k < n; ++k) field |= std::uint64_t(bit()) << k;
        return field;
    }
};

struct BitReader {
    const std::uint8_t* start = nullptr;
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t buf = 0;  // the next avail bits, bit 0 first
    int avail = 0;
    std::int64_t padBits = 0;  // zero bits read past the end

    void begin(const std::uint8_t* at, int bit, const std::uint8_t* streamEnd) {
        start = p = at;
        end = streamEnd;
        buf = 0;
        avail = 0;
        padBits = 0;
        refill();
        consume(bit);
    }
    // The next eight bytes, least significant first.
    static std::uint64_t load64(const std::uint8_t* at) {
        std::uint64_t word = 0;
        for (int k = 0; k < 8; ++k) word |= std::uint64_t(at[k]) << (8 * k);
        return word;
    }
    // Whether refillFast may be called: eight bytes are left, so no bit from past the end can
    // come in, and no code consumed after it can overrun the stream.
    bool canRefillFast() const { return end - p >= 8; }
    // Afterwards at least 56 bits are available, all from inside the stream. Branch-free:
    // the word is shifted in above the bits held, and the cursor advances by the whole bytes
    // that fitted.
    void refillFast() {
        buf |= load64(p) << avail;
        p += (63 - avail) >> 3;
        avail |= 56;
    }
    // Afterwards at least 56 bits are available.
    void refill() {
        if (canRefillFast()) {
            refillFast();
            return;
        }
        while (avail <= 56) {
            std::uint64_t byte = 0;
            if (p < end)
                byte = *p++;
            else
                padBits += 8;
            buf |= byte << avail;
            avail += 8;
        }
    }
    void consume(int n) {
        buf >>= n;
        avail -= n;
    }
    // consume for a table entry whose low six bits are the bits it takes (the shift takes
    // them as they are).
    void consumeEntry(std::uint32_t e) {
        buf >>= (e & 63u);
        avail -= int(e & 63u);
    }
    // True once more bits were consumed than the stream holds.
    bool overran() const {
        return padBits != 0 &&
               (std::int64_t(p - start) * 8 + padBits - avail) > std::int64_t(end - start) * 8;
    }
};

}  // namespace codec
}  // namespace osk
