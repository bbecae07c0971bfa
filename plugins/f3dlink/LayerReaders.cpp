/*
 * Dispatches a layer to the HDF5 reader of its field class and hands back that reader's result; a
 * class outside the enumeration gives kUnsupportedLayer.
 */
#include "LayerReaders.h"

#include "Results.h"

namespace f3d {

int readLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    switch (header.fieldClass) {
        case FieldClass::Dense:
            return readDenseLayer(layer, header, planes);
        case FieldClass::Sparse:
            return readSparseLayer(layer, header, planes);
        case FieldClass::Mac:
            return readMacLayer(layer, header, planes);
    }
    return kUnsupportedLayer;
}

}  // namespace f3d
