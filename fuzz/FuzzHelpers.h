// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oskfuzz {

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
