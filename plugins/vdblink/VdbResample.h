// Putting a grid's values on the voxel centres of the reference grid: staggered (MAC) vector
// grids centred, grids of another transform resampled, both with OpenVDB's own tools and trees.
#pragma once

#include <openvdb/openvdb.h>

namespace vdblink {

// A staggered vector grid (Vec3f, Vec3d or Vec3i) collocated: OpenVDB keeps component a of
// voxel (i, j, k) on the voxel's lower face along a, so the value at the voxel's centre is the
// mean of that face and the next voxel's, (f(i) + f(i + e_a)) * 0.5, computed in the stored
// precision, as Field3D's MAC layers are centred. The result has the grid's topology and
// background, and class unknown; inside an active tile the value stays the tile's. Other grids
// come back as they are.
openvdb::GridBase::Ptr centreStaggered(const openvdb::GridBase& grid);

struct Resampled {
    openvdb::GridBase::Ptr grid;  // null when the grid's type cannot be resampled
    const char* method = "";      // "trilinear" or "nearest", for the log
};

// The grid's values on the voxels of `target` (same type, background and class): trilinear for
// float, double and their vectors, nearest for integers and bools; a level set is rebuilt under
// the new transform. Mask grids cannot be resampled. Throws what OpenVDB throws.
Resampled resampleOnto(const openvdb::GridBase& grid, const openvdb::math::Transform& target);

}  // namespace vdblink
