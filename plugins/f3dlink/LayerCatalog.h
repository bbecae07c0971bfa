// LayerCatalog: the partitions and layers of a Field3D file, from attributes alone.
//
// The catalog is what both the listing and the import see, so a name the listing hands out is
// always found again by the import. Partitions and layers are visited in name order (the order
// of the HDF5 container; the Ogawa container's file order is sorted the same way). Each
// readable layer is listed as one channel when it is scalar, or as three channels "<layer>(x)",
// "<layer>(y)", "<layer>(z)" when it is a vector. A name that an earlier partition already
// listed is listed as "<partition>/<name>" (for example "smoke.1/density"); Field3D's group
// names never hold a '/', so the two forms never meet.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace f3d {

enum class FieldClass { Dense, Sparse, Mac };

struct LayerHeader {
    std::string partition;  // the partition's group name, e.g. "fluid.0"
    std::string layer;      // the layer's group name
    FieldClass fieldClass = FieldClass::Dense;
    int components = 1;  // 1 or 3
    int bits = 0;        // 16 (half), 32 or 64
    std::int32_t extentsMin[3] = {0, 0, 0};
    std::int32_t extentsMax[3] = {0, 0, 0};
    std::int32_t windowMin[3] = {0, 0, 0};
    std::int32_t windowMax[3] = {0, 0, 0};
    std::int64_t windowSize[3] = {0, 0, 0};   // data window voxels per axis
    std::int64_t extentsSize[3] = {0, 0, 0};  // r per axis
    // kOk when the header allows reading the layer, else the result an import of it gives.
    int status = 0;
    std::uint64_t group = 0;  // the layer's group in an Ogawa file (its reference)

    std::int64_t cellCount() const { return windowSize[0] * windowSize[1] * windowSize[2]; }
};

struct ListedChannel {
    std::string name;
    int layer = 0;        // index into Catalog::layers
    int component = 0;    // 0 for a scalar layer; 0, 1, 2 for x, y, z of a vector
    bool vector = false;  // part of a vector layer
    bool listed = true;   // handed out by the listing (else only found by name)
};

struct Catalog {
    std::vector<LayerHeader> layers;
    std::vector<ListedChannel> channels;
};

// The largest data window the plug-in reads: 2^31 voxels.
constexpr std::int64_t kMaxCells = std::int64_t(1) << 31;

// Fills `catalog` from the open HDF5 file; kOk, or kDamaged when the file's groups cannot be
// walked.
int readCatalog(hid_t file, Catalog& catalog);

// Appends a layer and its channels (listed or not) to the catalog.
void addLayer(Catalog& catalog, LayerHeader header, bool listed);

// The listed channel `name` stands for: a listed name, or "<partition>/<name>" for any layer;
// an axis letter may also be written in capitals ("velocity(Y)"). Null when none.
const ListedChannel* findChannel(const Catalog& catalog, const char* name);

}  // namespace f3d
