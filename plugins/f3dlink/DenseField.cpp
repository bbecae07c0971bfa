/*
 * Opens a layer's "data" as a source of cells times components values (10 cells of 3 give 30) and
 * spreads them over the planes, through double for 64-bit layers, else float.
 */
#include <cstdint>

#include "DenseValues.h"
#include "LayerReaders.h"
#include "Results.h"
#include "ValueSource.h"

namespace f3d {

namespace {

template <class T>
int readDense(hid_t layer, const LayerHeader& h, float* const planes[3]) {
    ValueSource source;
    if (int r = source.open(layer, "data", h.bits, h.cellCount() * h.components)) return r;
    // One-component float reads use planes[0] without a null test.
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only
    return readDenseValues<T>(source, h, planes);
}

}  // namespace

int readDenseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    return header.bits == 64 ? readDense<double>(layer, header, planes)
                             : readDense<float>(layer, header, planes);
}

}  // namespace f3d
