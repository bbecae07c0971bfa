// Readers of the three field classes.
//
// Each fills, for every component c of the layer whose plane `planes[c]` is not null, that
// plane with one float per data-window voxel (x fastest, then y, then z). The planes are
// allocated by the caller for the layer's cell count. kOk, or the result of the first check
// that failed (kDamaged for any value of the file that does not fit the layer's header).
// With all three planes null a reader checks the layer's datasets against its header (and
// reads a sparse layer's block tables) without reading voxel data: the import does that before
// it allocates the frame's channels.
#pragma once

#include <hdf5.h>

#include "LayerCatalog.h"

namespace f3d {

int readDenseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]);
int readSparseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]);
// Cell values of a MAC layer: the mean of the two faces of each cell along each axis.
int readMacLayer(hid_t layer, const LayerHeader& header, float* const planes[3]);

// The reader of the layer's class.
int readLayer(hid_t layer, const LayerHeader& header, float* const planes[3]);

}  // namespace f3d
