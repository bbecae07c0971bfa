/*
 * Makes one damaged variant of a byte string per call, drawing each random choice from the
 * caller's generator, and reads the size of a sweep from the environment.
 */
#include "support/Damage.h"

#include <cstdint>
#include <cstdlib>

namespace osk {
namespace test {

std::string damage(std::string bytes, std::mt19937& rng) {
    if (bytes.empty()) return bytes;
    // The range includes both ends, so n must be at least 1: n - 1 would wrap for 0, which the
    // early return for empty input rules out.
    auto at = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    static const std::uint32_t extremes[] = {0u,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                             0x7FFFFFF0u, 0x00010000u, 0x40000000u, 1u};
    switch (rng() % 6) {
        case 0:  // one bit
            bytes[at(bytes.size())] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 1:  // one byte
            bytes[at(bytes.size())] = static_cast<char>(rng());
            break;
        case 2: {  // a word set to an extreme value
            std::uint32_t v = extremes[rng() % 8];
            std::size_t p = at(bytes.size());
            // The low byte goes first. A word that starts 2 bytes before the end writes only its 2
            // low bytes, so the size stays the same.
            for (int i = 0; i < 4 && p + i < bytes.size(); ++i)
                bytes[p + i] = static_cast<char>(v >> (8 * i));
            break;
        }
        case 3:  // cut short
            bytes.resize(at(bytes.size()));
            break;
        case 4:  // bytes removed from the middle
            bytes.erase(at(bytes.size()), 1 + rng() % 8);
            break;
        default:  // bytes inserted
            bytes.insert(at(bytes.size()), std::string(1 + rng() % 8, static_cast<char>(rng())));
            break;
    }
    return bytes;
}

int sweepSize(const char* variable, int fallback) {
    const char* v = std::getenv(variable);
    // Unset, non-numeric, zero and negative values all lead to the fallback.
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

}  // namespace test
}  // namespace osk
