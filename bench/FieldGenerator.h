// Realistic fields for the codec benchmarks, made the same way on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace osk {
namespace bench {

// A smoke plume in an n^3 grid: a few smooth blobs with soft noise, exactly zero outside them.
std::vector<float> smokeField(int n, std::uint32_t seed = 1);
// One component of a signed velocity field, smooth swirls with some noise, dense everywhere.
std::vector<float> velocityField(int n, std::uint32_t seed = 2);

}  // namespace bench
}  // namespace osk
