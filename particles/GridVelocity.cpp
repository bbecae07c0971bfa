/*
 * Gives particles a velocity read from the frame's grid. PGroup::particleValue turns to
 * gridVelocity when the velocity channel holds no data; that fetches the grid's three channels and
 * the particle's position and hands them to sampleGridVelocity. There spanOf turns each coordinate
 * into two neighbouring cells and a weight, and the eight surrounding cells are blended for each
 * component.
 */
#include "particles/GridVelocity.h"

#include <cmath>
#include <cstring>

#include "frame/PGroup.h"

namespace osk {
namespace particles {

namespace {
// The two cells along one axis that surround coordinate c, and the weight of the upper one.
struct AxisSpan {
    std::int64_t lower, upper;
    float weight;
};

AxisSpan spanOf(float c, std::int32_t cells) {
    const float last = static_cast<float>(cells - 1);
    if (c < 0.0f) c = 0.0f;
    if (c > last) c = last;
    AxisSpan span;
    span.lower = static_cast<std::int64_t>(std::floor(c));
    // float(cells - 1) may round above the last cell for very large grids.
    if (span.lower > cells - 1) span.lower = cells - 1;
    span.weight = c - static_cast<float>(span.lower);
    if (span.weight > 1.0f) span.weight = 1.0f;
    // With 4 cells, c = 2.25 gives lower 2, upper 3 and weight 0.25; at c = 3 upper stays 3, so
    // the blend does not read past the last cell.
    span.upper = span.lower < cells - 1 ? span.lower + 1 : span.lower;
    return span;
}
}  // namespace

bool sampleGridVelocity(const float* vx, const float* vy, const float* vz,
                        const std::int32_t resolution[3], const float position[3], float out[3]) {
    for (int a = 0; a < 3; ++a) {
        // Must come before spanOf: a NaN passes both clamps there, and converting it to an integer
        // is undefined.
        if (resolution[a] < 1 || std::isnan(position[a])) return false;
    }
    const AxisSpan sx = spanOf(position[0], resolution[0]);
    const AxisSpan sy = spanOf(position[1], resolution[1]);
    const AxisSpan sz = spanOf(position[2], resolution[2]);
    const std::int64_t nx = resolution[0];
    // nx is 64-bit, so the product is not cut to 32 bits on large grids.
    const std::int64_t nxy = nx * resolution[1];

    const std::int64_t xs[2] = {sx.lower, sx.upper};
    const std::int64_t ys[2] = {sy.lower, sy.upper};
    const std::int64_t zs[2] = {sz.lower, sz.upper};
    const float wx[2] = {1.0f - sx.weight, sx.weight};
    const float wy[2] = {1.0f - sy.weight, sy.weight};
    const float wz[2] = {1.0f - sz.weight, sz.weight};

    const float* channels[3] = {vx, vy, vz};
    for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int d = 0; d < 2; ++d) {
                    const float weight = wx[a] * wy[b] * wz[d];
                    sum += channels[c][xs[a] + ys[b] * nx + zs[d] * nxy] * weight;
                }
        out[c] = sum;
    }
    return true;
}

}  // namespace particles
}  // namespace osk

int MirelanFrameData::PGroup::gridVelocity(int index, void* out) {
    if (!owner || hasParticleChannel(kVelocityChannel) != 1) return 0;
    const float* vx = owner->channelData(osk::kGridVelocityX);
    if (!vx) return 0;
    const float* vy = owner->channelData(osk::kGridVelocityY);
    if (!vy) return 0;
    const float* vz = owner->channelData(osk::kGridVelocityZ);
    if (!vz) return 0;
    float position[3];
    // Decodes the positions if they are still compressed; they serve as cell coordinates without
    // any conversion.
    if (!particleValue(index, kPositionChannel, position)) return 0;
    std::int32_t resolution[3];
    owner->gridResolution(resolution);
    // Blended locally, so that out stays untouched on every path that returns 0.
    float velocity[3];
    if (!osk::particles::sampleGridVelocity(vx, vy, vz, resolution, position, velocity)) return 0;
    std::memcpy(out, velocity, sizeof velocity);
    return 1;
}
