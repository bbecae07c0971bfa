// Trilinear resampling of one layer's values onto the cells of another placement.
#pragma once

#include <cstdint>

namespace f3d {

// Fills the `destination` cells (destinationSize cells per axis, x fastest) with the `source`
// values (sourceSize per axis) sampled trilinearly at the destination cells' centres. Both
// placements are three axis vectors and the world centre of cell (0, 0, 0), as placeDataWindow
// gives them. A source cell's value holds at its centre; between the outermost centres and the
// edge of the source's window the edge value holds, and outside the window the value is 0 (a
// layer describes nothing there). False when the source placement cannot be inverted.
bool resampleTrilinear(const float* source, const std::int64_t sourceSize[3],
                       const double sourcePlacement[12], float* destination,
                       const std::int64_t destinationSize[3],
                       const double destinationPlacement[12]);

}  // namespace f3d
