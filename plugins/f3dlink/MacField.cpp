#include <cstdint>
#include <vector>

#include "HalfFloat.h"
#include "LayerReaders.h"
#include "Results.h"
#include "ValueSource.h"

namespace f3d {

namespace {

// Face values are read one z slice at a time (two for w), so the scratch buffer is about one
// slice of the grid whatever its depth.
template <class T>
int readMac(hid_t layer, const LayerHeader& h, float* const planes[3]) {
    const std::int64_t nx = h.windowSize[0], ny = h.windowSize[1], nz = h.windowSize[2];
    ValueSource u, v, w;
    if (int r = u.open(layer, "u_data", h.bits, (nx + 1) * ny * nz)) return r;
    if (int r = v.open(layer, "v_data", h.bits, nx * (ny + 1) * nz)) return r;
    if (int r = w.open(layer, "w_data", h.bits, nx * ny * (nz + 1))) return r;

    // The mean of two faces in the stored precision (float for half layers); a half layer's
    // cell value is that mean rounded to half, as Field3D's half MAC fields give it.
    const T half = T(0.5);
    const float* halfValues = u.half() ? halfTable() : nullptr;
    auto centre = [half, halfValues](T a, T b) {
        const float c = static_cast<float>((a + b) * half);
        return halfValues ? halfValues[floatToHalf(c)] : c;
    };
    std::vector<T> faces;
    for (std::int64_t k = 0; k < nz; ++k) {
        if (float* out = planes[0]) {
            const std::int64_t row = nx + 1;
            faces.resize(static_cast<std::size_t>(row * ny));
            if (!u.read(k * row * ny, row * ny, faces.data())) return kDamaged;
            out += k * nx * ny;
            for (std::int64_t j = 0; j < ny; ++j)
                for (std::int64_t i = 0; i < nx; ++i)
                    out[j * nx + i] = centre(faces[j * row + i], faces[j * row + i + 1]);
        }
        if (float* out = planes[1]) {
            const std::int64_t slice = nx * (ny + 1);
            faces.resize(static_cast<std::size_t>(slice));
            if (!v.read(k * slice, slice, faces.data())) return kDamaged;
            out += k * nx * ny;
            for (std::int64_t j = 0; j < ny; ++j)
                for (std::int64_t i = 0; i < nx; ++i)
                    out[j * nx + i] = centre(faces[j * nx + i], faces[(j + 1) * nx + i]);
        }
        if (float* out = planes[2]) {
            const std::int64_t slice = nx * ny;
            faces.resize(static_cast<std::size_t>(2 * slice));
            if (!w.read(k * slice, 2 * slice, faces.data())) return kDamaged;
            out += k * slice;
            for (std::int64_t c = 0; c < slice; ++c) out[c] = centre(faces[c], faces[slice + c]);
        }
    }
    return kOk;
}

}  // namespace

int readMacLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    return header.bits == 64 ? readMac<double>(layer, header, planes)
                             : readMac<float>(layer, header, planes);
}

}  // namespace f3d
