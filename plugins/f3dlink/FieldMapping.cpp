#include "FieldMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Attributes.h"
#include "Hdf5Handle.h"
#include "Results.h"

namespace f3d {

void setIdentity(double m[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0 : 0.0;
}

namespace {

bool allFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool readMatrix(hid_t mapping, const char* name, double m[4][4]) {
    double v[16];
    if (!readDoubleAttribute(mapping, name, v, 16) || !allFinite(v, 16)) return false;
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
    return true;
}

// The matrix at time 0 of a time-sampled Matrix mapping. Every sample the count announces is
// read and checked (each holds attributes of the file, so the count cannot run ahead of it).
int readSampledMatrix(hid_t mapping, double m[4][4]) {
    std::int32_t count = 0;
    if (!readIntAttribute(mapping, "num_time_samples", &count, 1) || count < 0) return kDamaged;
    std::vector<MappingSample> samples;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string index = std::to_string(i);
        double time = 0.0;
        MappingSample s;
        if (!readDoubleAttribute(mapping, ("time_" + index).c_str(), &time, 1) ||
            !std::isfinite(time) || !readMatrix(mapping, ("matrix_" + index).c_str(), s.m))
            return kDamaged;
        s.time = static_cast<float>(time);  // Field3D keeps sample times as float
        samples.push_back(s);
    }
    matrixAtTimeZero(std::move(samples), m);
    return kOk;
}

}  // namespace

int readMappingMatrix(hid_t partition, double m[4][4]) {
    Hdf5Handle mapping = openChildGroup(partition, "mapping");
    std::string type;
    if (!mapping || !readStringAttribute(mapping.get(), "mapping_type", type)) return kDamaged;
    if (type == "NullFieldMapping") {
        setIdentity(m);
        return kOk;
    }
    if (type != "MatrixFieldMapping") return kUnsupportedMapping;
    if (hasAttribute(mapping.get(), "num_time_samples")) return readSampledMatrix(mapping.get(), m);
    // Files written before time samples: one matrix.
    return readMatrix(mapping.get(), "MatrixFieldMapping data", m) ? kOk : kDamaged;
}

void matrixAtTimeZero(std::vector<MappingSample> samples, double m[4][4]) {
    if (samples.empty()) {
        setIdentity(m);
        return;
    }
    // In time order; a sample at a time already taken replaces the earlier one.
    std::stable_sort(
        samples.begin(), samples.end(),
        [](const MappingSample& a, const MappingSample& b) { return a.time < b.time; });
    std::vector<MappingSample> sorted;
    for (const MappingSample& s : samples) {
        if (!sorted.empty() && sorted.back().time == s.time)
            sorted.back() = s;
        else
            sorted.push_back(s);
    }
    // The first sample at or after time 0; before it, the one it is interpolated with.
    std::size_t after = 0;
    while (after < sorted.size() && sorted[after].time < 0.0f) ++after;
    if (after == sorted.size()) after = sorted.size() - 1;  // all before 0: the last
    const MappingSample& b = sorted[after];
    if (after == 0 || b.time <= 0.0f) {
        std::memcpy(m, b.m, sizeof b.m);
        return;
    }
    const MappingSample& a = sorted[after - 1];
    const float f = (0.0f - a.time) / (b.time - a.time);
    const float g = 1.0f - f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = a.m[r][c] * g + b.m[r][c] * f;
}

bool placeDataWindow(const double m[4][4], const LayerHeader& layer, double transform[12]) {
    for (int c = 0; c < 3; ++c) transform[9 + c] = m[3][c];
    for (int a = 0; a < 3; ++a) {
        double r = static_cast<double>(layer.extentsSize[a]);
        double centre =
            (static_cast<double>(std::int64_t(layer.windowMin[a]) - layer.extentsMin[a]) + 0.5) / r;
        for (int c = 0; c < 3; ++c) {
            transform[a * 3 + c] = m[a][c] / r;
            transform[9 + c] += centre * m[a][c];
        }
    }
    return allFinite(transform, 12);
}

}  // namespace f3d
