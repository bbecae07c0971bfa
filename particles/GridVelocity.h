// The velocity of a particle taken from the frame's grid: a trilinear blend of the grid's
// velocity channels at the particle's position, for groups that store no velocity of their own.
#pragma once

#include <cstdint>

namespace osk {
namespace particles {

// Blends the three velocity channels (vx, vy, vz: one float per cell, x fastest) of a grid of
// `resolution` cells at `position`, given in cell coordinates (cell (i, j, k) lies at i, j, k).
// The position is clamped to the grid first, so a point outside takes the value at the nearest
// border. False, with `out` untouched, for a NaN coordinate or a grid without cells.
bool sampleGridVelocity(const float* vx, const float* vy, const float* vz,
                        const std::int32_t resolution[3], const float position[3], float out[3]);

}  // namespace particles
}  // namespace osk
