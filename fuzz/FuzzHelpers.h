// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundations/Allocation.h"

namespace oskfuzz {

// The bytes the library may ask for (its bulk allocations, foundations/Allocation.h) while it
// handles one input: kBytesPerInputByte for each input byte, and a constant for what a target
// may allocate whatever the input's size (a frame within the fuzzing ceilings: a constant
// channel in every grid slot, a group of constant particle channels). An input that makes the
// library ask for more aborts the run: an allocation out of proportion to the input is a
// finding. The decoder's tables once took ~1000 bytes per stream byte; what the format may
// legitimately ask for beyond the constant is far less.
constexpr std::int64_t kBytesPerInputByte = 256;
constexpr std::int64_t kFrameBudgetBytes = std::int64_t(64) << 20;
constexpr std::int64_t kPieceBudgetBytes = std::int64_t(4) << 20;  // a record, a stream, ...
// The encoder counts symbols in a table of the values' whole range when that is at most 2^24
// values (64 MiB), whatever the number of values.
constexpr std::int64_t kEncoderBudgetBytes = std::int64_t(72) << 20;

class InputBudget {
public:
    InputBudget(std::size_t size, std::int64_t constant) {
        osk::setAllocationBudget(kBytesPerInputByte * static_cast<std::int64_t>(size) + constant,
                                 true);
    }
    ~InputBudget() { osk::setAllocationBudget(-1); }
    InputBudget(const InputBudget&) = delete;
    InputBudget& operator=(const InputBudget&) = delete;
};

// Reads the input front to back; past its end every read gives 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u16() { return u8() | (u8() << 8); }
    std::uint32_t u32() { return u16() | (u16() << 16); }
    const std::uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
    std::size_t restSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A heap copy of exactly n bytes, so that a read past the end is an out-of-bounds access the
// sanitizer reports (never a read of the next field of the caller's data).
inline std::vector<std::uint8_t> exactCopy(const std::uint8_t* data, std::size_t n) {
    return std::vector<std::uint8_t>(data, data + n);
}

// Fills a buffer with a repeating 32-bit pattern.
template <class T>
void fillPattern(std::vector<T>& v, std::uint32_t pattern) {
    static_assert(sizeof(T) == 4, "4-byte elements");
    for (auto& x : v) std::memcpy(&x, &pattern, 4);
}

// Aborts (a finding) when a and b differ in any of the first n 4-byte words: a decoder run twice
// over buffers pre-filled with two different patterns must write the same values everywhere it
// claims to have written.
template <class T>
void requireSameWords(const std::vector<T>& a, const std::vector<T>& b, std::size_t n) {
    if (n > a.size() || n > b.size()) std::abort();
    if (n && std::memcmp(a.data(), b.data(), n * 4) != 0) std::abort();
}

}  // namespace oskfuzz
