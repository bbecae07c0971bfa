// The mapping of a partition and the placement of a layer's data window in world space.
#pragma once

#include <hdf5.h>

#include <vector>

#include "LayerCatalog.h"

namespace f3d {

// The 4x4 matrix M of the partition's mapping, for row vectors: world = [local, 1] * M, rows
// 0 to 2 the axes, row 3 the translation. A Null mapping gives the identity; a Matrix mapping
// its matrix at time 0 (interpolated between the samples around 0, the first or last sample
// outside them). kUnsupportedMapping for a Frustum or unknown mapping; kDamaged when the
// mapping cannot be read or holds a value that is not finite.
int readMappingMatrix(hid_t partition, double matrix[4][4]);

// One sample of a time-sampled Matrix mapping.
struct MappingSample {
    float time;
    double m[4][4];
};

// The matrix at time 0 of a Matrix mapping's samples, as Field3D evaluates it: samples in time
// order, a repeated time replacing the earlier sample; before the first sample the first, after
// the last the last; between two, M0 * (1 - f) + M1 * f where f = (0 - t0) / (t1 - t0) and
// 1 - f are computed in float. No samples: the identity.
void matrixAtTimeZero(std::vector<MappingSample> samples, double matrix[4][4]);

void setIdentity(double matrix[4][4]);

// The frame transform of the layer's data window: three axis vectors (one cell step along each
// frame axis) and the world centre of cell (0,0,0), which is the layer's voxel
// data_window.min. False when a value is not finite.
bool placeDataWindow(const double matrix[4][4], const LayerHeader& layer, double transform[12]);

}  // namespace f3d
