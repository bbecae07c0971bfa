// Writes bit fields least significant bit first, as the entropy-coded stream stores them: the
// first bit is bit 0 of the first byte, and the k-th bit of a field is bit k of its value.
#pragma once

#include <cstdint>
#include <vector>

namespace osk {
namespace test {

struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::int64_t bits = 0;  // written so far

    // The low n bits (0 to 64) of value.
    BitWriter& put(std::uint64_t value, int n) {
        for (int k = 0; k < n; ++k, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> k) & 1) bytes.back() |= std::uint8_t(1u << (bits % 8));
        }
        return *this;
    }
};

}  // namespace test
}  // namespace osk
