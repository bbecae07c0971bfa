// OgawaField: Field3D files in the Ogawa container (the default of Field3D 1.7 and later).
//
// Under the root, every group other than field3d_global_metadata is a partition, with a
// "mapping" group and one group per layer. A layer's attributes name its class and place its
// data window (vec3 int32 extents_min/max and data_window_min/max); the type code of its data
// gives the precision (half, float, double) and whether it is a vector. Dense data is one raw
// element; sparse data is one zlib stream per allocated block. Partitions and layers are
// catalogued in name order, as in the HDF5 container. Field3D writes no MAC data to this
// container: a MAC layer is not listed, and a mapping that names it gives kUnsupportedLayer.
// MIP layers are not read. Every offset, count and size comes from the file and is checked
// before it is used (OgawaArchive.h); sizes are checked against the layer's header before
// anything is allocated for its values.
#pragma once

#include <memory>

#include "FieldFile.h"

namespace f3d {

// Opens an Ogawa Field3D file (see openFieldFile).
int openOgawaFieldFile(const char* fileName, std::unique_ptr<FieldFile>& file);

}  // namespace f3d
