/*
 * Fills n^3 grids with synthetic smoke density or one velocity component, x varying fastest. Both
 * generators seed a local random engine and draw from it in a fixed order, so changing the order
 * or number of draws changes the field. SoftNoise takes its directions and phases from that same
 * engine and is a pure function of position afterwards.
 */
#include "FieldGenerator.h"

#include <cmath>
#include <random>

namespace osk {
namespace bench {

namespace {
// Smooth noise in [-1, 1]: a few sines of random directions and phases.
struct SoftNoise {
    float k[6][3], phase[6];
    explicit SoftNoise(std::mt19937& rng) {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 6; ++i) {
            for (int a = 0; a < 3; ++a) k[i][a] = u(rng) * 0.35f;
            phase[i] = u(rng) * 3.14159f;
        }
    }
    float operator()(float x, float y, float z) const {
        float s = 0.0f;
        for (int i = 0; i < 6; ++i)
            s += std::sin(k[i][0] * x + k[i][1] * y + k[i][2] * z + phase[i]);
        return s / 6.0f;
    }
};
}  // namespace

std::vector<float> smokeField(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    struct Blob {
        float c[3], r;
    };
    std::vector<Blob> blobs;
    // A rising column of blobs in the middle of the domain.
    for (int b = 0; b < 5; ++b) {
        float t = float(b) / 4.0f;
        blobs.push_back(
            {{n * (0.45f + 0.1f * u(rng)), n * (0.45f + 0.1f * u(rng)), n * (0.15f + 0.6f * t)},
             n * (0.06f + 0.05f * u(rng))});
    }
    SoftNoise noise(rng);
    std::vector<float> v(std::size_t(n) * n * n, 0.0f);
    // Noise is sampled in units of a 64-cell grid, so its pattern spans the domain alike at every
    // size: x = 128 of 256 and x = 32 of 64 both give 32.
    const float scale = 64.0f / float(n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float d = 0.0f;
                for (const Blob& b : blobs) {
                    float dx = (x - b.c[0]) / b.r, dy = (y - b.c[1]) / b.r, dz = (z - b.c[2]) / b.r;
                    float r2 = dx * dx + dy * dy + dz * dz;
                    // At two radii a blob has fallen to exp(-4), about 0.018, already under the
                    // 0.02 threshold below, so cutting a lone blob here leaves no step.
                    if (r2 < 4.0f) d += std::exp(-r2);
                }
                // Skipped cells keep the exact zero they were initialised with.
                if (d <= 0.02f) continue;
                d *= 1.0f + 0.25f * noise(x * scale, y * scale, z * scale);
                v[(std::size_t(z) * n + y) * n + x] = d;
            }
    return v;
}

std::vector<float> velocityField(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    SoftNoise a(rng), b(rng);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(std::size_t(n) * n * n);
    const float s = 64.0f / float(n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                v[(std::size_t(z) * n + y) * n + x] = 3.0f * a(x * s, y * s, z * s) +
                                                      0.5f * b(x * s * 4, y * s * 4, z * s * 4) +
                                                      0.01f * u(rng);
    return v;
}

}  // namespace bench
}  // namespace osk
