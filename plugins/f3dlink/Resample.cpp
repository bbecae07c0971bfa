/*
 * Samples one grid at the cell centres of another by mapping destination cells back into source
 * cell coordinates. The source axes are inverted once and the destination's origin and axes are
 * put through that inverse, so the cell loop finds a coordinate with multiplies and adds alone.
 * axisWeights turns a coordinate into a lower cell and a weight, or reports it outside, and seven
 * linear blends give the value. The arithmetic is in double and narrows to float at the store.
 */
#include "Resample.h"

#include <cmath>

namespace f3d {

namespace {

// The inverse of the matrix whose rows are the three axis vectors.
bool invertAxes(const double* axes, double inverse[9]) {
    const double a = axes[0], b = axes[1], c = axes[2];
    const double d = axes[3], e = axes[4], f = axes[5];
    const double g = axes[6], h = axes[7], i = axes[8];
    const double cofactor[9] = {e * i - f * h, c * h - b * i, b * f - c * e,
                                f * g - d * i, a * i - c * g, c * d - a * f,
                                d * h - e * g, b * g - a * h, a * e - b * d};
    // The table is already transposed, so the first row's cofactors sit at 0, 3 and 6. With axes
    // of length 2 along x, y and z, det is 8, cofactor[0] is 4 and inverse[0] is 0.5.
    const double det = a * cofactor[0] + b * cofactor[3] + c * cofactor[6];
    // Written as a negated comparison so that a NaN determinant fails too.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    for (int k = 0; k < 9; ++k) inverse[k] = cofactor[k] / det;
    return std::isfinite(inverse[0] + inverse[4] + inverse[8]);
}

// World row vector v times the inverse: the source cell coordinates of a world offset.
void toCells(const double v[3], const double inverse[9], double out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * inverse[c] + v[1] * inverse[3 + c] + v[2] * inverse[6 + c];
}

// The lower cell and weight along one axis of n cells at coordinate q; false outside the window.
bool axisWeights(double q, std::int64_t n, std::int64_t& lower, double& t) {
    // Centres lie at whole numbers, so a window of 4 cells spans -0.5 to 3.5. The negated test
    // also rejects NaN, which must not reach the integer cast below.
    if (!(q >= -0.5 && q <= double(n) - 0.5)) return false;
    if (q <= 0.0) q = 0.0;
    if (q >= double(n - 1)) q = double(n - 1);
    lower = static_cast<std::int64_t>(std::floor(q));
    // Keeps lower + 1 inside the axis. With n = 4, q = 3.3 is clamped to 3, lower becomes 2 and t
    // becomes 1, which gives cell 3 its full weight.
    if (lower > n - 2) lower = n > 1 ? n - 2 : 0;
    t = n > 1 ? q - double(lower) : 0.0;
    return true;
}

}  // namespace

bool resampleTrilinear(const float* source, const std::int64_t sourceSize[3],
                       const double sourcePlacement[12], float* destination,
                       const std::int64_t destinationSize[3],
                       const double destinationPlacement[12]) {
    double inverse[9];
    if (!invertAxes(sourcePlacement, inverse)) return false;
    // Source cell coordinates of destination cell (i, j, k): origin + i*step[0] + j*step[1] +
    // k*step[2].
    double offset[3], origin[3], step[3][3];
    // Both placements hold a cell centre at 9 to 11, so no half-cell shift is needed. The axes
    // below are directions and go through the inverse without an offset.
    for (int c = 0; c < 3; ++c) offset[c] = destinationPlacement[9 + c] - sourcePlacement[9 + c];
    toCells(offset, inverse, origin);
    for (int a = 0; a < 3; ++a) toCells(destinationPlacement + 3 * a, inverse, step[a]);

    const std::int64_t sx = sourceSize[0], sxy = sourceSize[0] * sourceSize[1];
    const std::int64_t nx = destinationSize[0], ny = destinationSize[1], nz = destinationSize[2];
    // On an axis of one cell the step is 0, so the upper neighbour is the cell itself and nothing
    // past the array is read.
    const std::int64_t stepX = sx > 1 ? 1 : 0, stepY = sourceSize[1] > 1 ? sx : 0,
                       stepZ = sourceSize[2] > 1 ? sxy : 0;
    float* out = destination;
    for (std::int64_t k = 0; k < nz; ++k) {
        for (std::int64_t j = 0; j < ny; ++j) {
            for (std::int64_t i = 0; i < nx; ++i, ++out) {
                // Computed afresh from the indices, so rounding does not build up along a row.
                double q[3];
                for (int c = 0; c < 3; ++c)
                    q[c] = origin[c] + double(i) * step[0][c] + double(j) * step[1][c] +
                           double(k) * step[2][c];
                std::int64_t x, y, z;
                double tx, ty, tz;
                if (!axisWeights(q[0], sourceSize[0], x, tx) ||
                    !axisWeights(q[1], sourceSize[1], y, ty) ||
                    !axisWeights(q[2], sourceSize[2], z, tz)) {
                    *out = 0.0f;
                    // out advances in the loop header, so a skipped cell still moves it on.
                    continue;
                }
                const float* p = source + x + y * sx + z * sxy;
                auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
                // The digits are the y and z sides of the surrounding cube: c10 is upper y, lower
                // z.
                const double c00 = lerp(p[0], p[stepX], tx);
                const double c10 = lerp(p[stepY], p[stepY + stepX], tx);
                const double c01 = lerp(p[stepZ], p[stepZ + stepX], tx);
                const double c11 = lerp(p[stepZ + stepY], p[stepZ + stepY + stepX], tx);
                *out = static_cast<float>(lerp(lerp(c00, c10, ty), lerp(c01, c11, ty), tz));
            }
        }
    }
    return true;
}

}  // namespace f3d
