// Field3dWriter: writes Field3D files for the tests through the HDF5 C API, following the
// published layout of the format (groups, attributes, datasets, half storage), independently of
// the plug-in's reader. Also small editors that damage a written file in one place.
#pragma once

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace f3dtest {

using Box = std::array<int, 6>;  // min x, y, z, max x, y, z (inclusive)

enum class Precision { Half, Float, Double };

// A value of a layer at data-window voxel (x, y, z), component c (relative to the window).
using VoxelValue = std::function<double(int x, int y, int z, int c)>;

struct Matrix4 {
    double m[4][4];
    static Matrix4 identity();
};

// The float nearest to v rounded to half precision and back; the writer stores halves with
// floatToHalfBits, exact for the values the tests use (small multiples of 1/8).
std::uint16_t floatToHalfBits(float v);

class Field3dWriter {
public:
    explicit Field3dWriter(const std::string& path);
    ~Field3dWriter();
    Field3dWriter(const Field3dWriter&) = delete;
    Field3dWriter& operator=(const Field3dWriter&) = delete;

    // Starts partition "<name>" (the group name, e.g. "fluid.0") with a Null mapping, or a
    // Matrix mapping with one time sample at t = 0.
    void nullPartition(const std::string& name);
    void matrixPartition(const std::string& name, const Matrix4& matrix);
    // A Frustum mapping (attributes enough for a reader to see its type).
    void frustumPartition(const std::string& name);

    // Layers of the current partition.
    void dense(const std::string& layer, const Box& extents, const Box& window, int components,
               Precision precision, const VoxelValue& value);
    // Blocks of 2^order voxels; `allocated(bi, bj, bk)` says which are stored. An unallocated
    // block holds emptyValue(block id, c) everywhere.
    void sparse(const std::string& layer, const Box& extents, const Box& window, int components,
                Precision precision, int order, const VoxelValue& value,
                const std::function<bool(int, int, int)>& allocated,
                const std::function<double(int, int)>& emptyValue);
    // Face values: face(axis, i, j, k) for the face below cell (i, j, k) along axis.
    void mac(const std::string& layer, const Box& extents, const Box& window, Precision precision,
             const std::function<double(int axis, int i, int j, int k)>& face);

    hid_t file() const { return file_; }
    hid_t partition() const { return partition_; }

private:
    hid_t openLayer(const std::string& layer, const char* className, const Box& extents,
                    const Box& window, int components, Precision precision);
    // Creates the partition group and its mapping group (returned open) of the given type.
    hid_t startPartition(const std::string& name, const char* mappingType);
    void closePartition();

    hid_t file_ = H5I_INVALID_HID;
    hid_t partition_ = H5I_INVALID_HID;
};

// Attribute and dataset writers, also used to damage files.
void writeStringAttribute(hid_t object, const char* name, const std::string& value);
void writeIntAttribute(hid_t object, const char* name, const std::vector<int>& values);
void writeFloatAttribute(hid_t object, const char* name, const std::vector<float>& values);
void writeDoubleAttribute(hid_t object, const char* name, const std::vector<double>& values,
                          int rank = 1);
// Datasets written from now on are shuffled before they are deflated (Field3D does not
// shuffle; other HDF5 writers may).
extern bool shuffleValues;

// A dataset of `values` in the layer's storage (half bits as 16-bit integers); dims gives the
// shape (one-dimensional when it has one entry).
void writeValues(hid_t group, const char* name, Precision precision,
                 const std::vector<double>& values, const std::vector<hsize_t>& dims);

// Opens `path` for writing, runs edit on the object at objectPath ("/" or "fluid.0/density")
// and closes it. Attributes written over an existing name replace it.
void editObject(const std::string& path, const std::string& objectPath,
                const std::function<void(hid_t)>& edit);
// Removes the link `name` below objectPath.
void removeChild(const std::string& path, const std::string& objectPath, const std::string& name);

}  // namespace f3dtest
