#include "FieldMapping.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Attributes.h"
#include "Hdf5Handle.h"
#include "Results.h"

namespace f3d {

namespace {

void setIdentity(double m[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0 : 0.0;
}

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

struct Sample {
    double time;
    double m[4][4];
};

// The matrix at time 0 of a time-sampled Matrix mapping. Every sample the count announces is
// read and checked (each holds attributes of the file, so the count cannot run ahead of it).
int readSampledMatrix(hid_t mapping, double m[4][4]) {
    std::int32_t count = 0;
    if (!readIntAttribute(mapping, "num_time_samples", &count, 1) || count < 0) return kDamaged;
    if (count == 0) {
        setIdentity(m);
        return kOk;
    }
    std::vector<Sample> samples;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string index = std::to_string(i);
        Sample s;
        if (!readDoubleAttribute(mapping, ("time_" + index).c_str(), &s.time, 1) ||
            !std::isfinite(s.time) || !readMatrix(mapping, ("matrix_" + index).c_str(), s.m))
            return kDamaged;
        if (i > 0 && s.time < samples.back().time) return kDamaged;  // kept in time order
        samples.push_back(s);
    }
    // The first sample at or after time 0; before it, the one it is interpolated with.
    std::size_t after = 0;
    while (after < samples.size() && samples[after].time < 0.0) ++after;
    if (after == samples.size()) after = samples.size() - 1;  // all before 0: the last
    const Sample& b = samples[after];
    if (after == 0 || b.time <= 0.0) {
        std::memcpy(m, b.m, sizeof b.m);
        return kOk;
    }
    const Sample& a = samples[after - 1];
    double w = (0.0 - a.time) / (b.time - a.time);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = a.m[r][c] * (1.0 - w) + b.m[r][c] * w;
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
