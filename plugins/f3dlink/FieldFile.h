// Opening a Field3D file.
#pragma once

#include "Hdf5Handle.h"

namespace f3d {

// Opens `fileName` (UTF-8) read-only. kOk; kCannotOpen for a missing file or one that is not
// HDF5; kOgawaContainer for a file of the other Field3D container (first bytes "Ogawa"), which
// is told apart before HDF5 sees it.
int openFieldFile(const char* fileName, Hdf5Handle& file);

}  // namespace f3d
