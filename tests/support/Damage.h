// Seeded damage of a file's bytes, as the damaged-file sweeps apply it: one bit, one byte, a
// word set to an extreme value, a cut, bytes removed from the middle or inserted.
#pragma once

#include <random>
#include <string>

namespace osk {
namespace test {

// `bytes` with damage of one kind at one place chosen by rng.
std::string damage(std::string bytes, std::mt19937& rng);

// How many damaged files a sweep makes: the positive number in the environment variable
// `variable` (longer campaigns outside CI), else `fallback`.
int sweepSize(const char* variable, int fallback);

}  // namespace test
}  // namespace osk
