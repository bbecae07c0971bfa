// Putting a grid's values on the voxel centres of the reference grid: staggered (MAC) vector
// grids centred, grids of another transform sampled at the reference's voxel centres with
// OpenVDB's samplers, level sets of another transform rebuilt with OpenVDB's resampling.
#pragma once

#include <openvdb/openvdb.h>

namespace vdblink {

// One dense channel to fill from a grid: the component of a vector grid (-1 for a scalar grid),
// the factor its values are multiplied by (when it is not 1), and the channel's cells, x fastest,
// over the reference grid's index box.
struct DenseTarget {
    int component;
    float factor;
    float* cells;
};

// Fills every target over `box` (voxels of the reference grid, whose transform is `reference`)
// from `grid`, one cell at a time, each cell on its own, so that the result never depends on how
// the work was split among threads:
// - a staggered vector grid is centred first: OpenVDB keeps component a of voxel (i, j, k) on the
//   voxel's lower face along a, so its value at the voxel's centre is (f(i) + f(i + e_a)) * 0.5,
//   computed in the stored precision (in double for integer vectors), as Field3D's MAC layers
//   are centred; voxels of active tiles and leaves alike;
// - when `resample` is set (the grid has another transform), the value of cell c is the grid's
//   (centred) values sampled at the world position of c's centre: trilinear (BoxSampler) for
//   float, double and their vectors, nearest (PointSampler) for int32, int64, bool, mask and
//   Vec3i grids; otherwise it is the value of voxel c itself.
// Returns the method for the log ("trilinear" or "nearest"; "" without resampling), or null for a
// grid type it cannot fill (nothing written then).
const char* fillCentredOrResampled(const openvdb::GridBase& grid, bool staggered, bool resample,
                                   const openvdb::math::Transform& reference,
                                   const openvdb::CoordBBox& box, const DenseTarget* targets,
                                   int count);

// A float or double level set under the transform `reference`, rebuilt with OpenVDB's
// resampleToMatch (its narrow band and background kept); null for other grids. Throws what
// OpenVDB throws.
openvdb::GridBase::Ptr rebuildLevelSet(const openvdb::GridBase& grid,
                                       const openvdb::math::Transform& reference);

}  // namespace vdblink
