// FieldFile: a Field3D file in either of its containers, HDF5 or Ogawa.
//
// Both give the same catalog (LayerCatalog.h), mappings (FieldMapping.h) and layer values
// (LayerReaders.h), so the listing and the import do not know which container they read.
#pragma once

#include <memory>

#include "LayerCatalog.h"

namespace f3d {

class FieldFile {
public:
    virtual ~FieldFile() = default;
    // The partitions and layers, from attributes alone. kOk or a result code.
    virtual int readCatalog(Catalog& catalog) = 0;
    // The mapping matrix of the layer's partition (see readMappingMatrix in FieldMapping.h).
    virtual int readMapping(const LayerHeader& layer, double matrix[4][4]) = 0;
    // The layer's values into the planes that are not null; with all three null, the layer's
    // stored data is checked against its header without reading voxel values (LayerReaders.h).
    virtual int readLayer(const LayerHeader& layer, float* const planes[3]) = 0;
};

// Opens `fileName` (UTF-8) read-only as the container its first bytes name: "Ogawa" for the
// Ogawa container, anything else is handed to HDF5. kOk; kCannotOpen for a missing file or one
// that is neither; kDamaged for an Ogawa file whose header or root is unusable.
int openFieldFile(const char* fileName, std::unique_ptr<FieldFile>& file);

}  // namespace f3d
