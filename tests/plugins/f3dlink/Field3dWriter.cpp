/*
 * Writes small HDF5 files in the layout of Field3D and edits them afterwards. The constructor
 * creates the file, a partition method opens a group with its mapping, and dense, sparse and mac
 * add layers to whichever partition was opened last, so a partition has to come first. The layer
 * methods collect their values from callbacks and pass them to writeValues, which chunks and
 * compresses them. A file is complete once its writer is destroyed; editObject then reopens it to
 * change one object. HDF5 calls checked by must throw on failure.
 */
#include "Field3dWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace f3dtest {

// While true, writeValues puts the shuffle filter ahead of deflate. It is global, so it affects
// every later write until it is set back.
bool shuffleValues = false;

namespace {

void must(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("Field3D test writer: " + what);
}

// HDF5 reports failure as a negative id. Handing a good id through lets a call be checked where
// its result is assigned.
hid_t must(hid_t id, const std::string& what) {
    must(id >= 0, what);
    return id;
}

// Creating an attribute under a name in use fails, so the old one goes first. That lets the edits
// overwrite what the writer stored, with another length or type if need be.
void replaceAttribute(hid_t object, const char* name) {
    if (H5Aexists(object, name) > 0) must(H5Adelete(object, name) >= 0, name);
}

// The file type is fixed to little-endian while the memory type is the host's; HDF5 converts
// between them on writing.
template <class T>
void writeNumbers(hid_t object, const char* name, hid_t fileType, hid_t memoryType,
                  const std::vector<T>& values, int rank) {
    replaceAttribute(object, name);
    // Rank 1 takes its length from the values and ignores the second dimension. Rank 2 means a 4 x
    // 4 matrix whatever the vector's length, so the caller must pass 16 values or H5Awrite reads
    // past the end.
    hsize_t dims[2] = {values.size(), 1};
    if (rank == 2) dims[0] = dims[1] = 4;
    hid_t space = must(H5Screate_simple(rank, dims, nullptr), name);
    hid_t attribute =
        must(H5Acreate2(object, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT), name);
    must(H5Awrite(attribute, memoryType, values.data()) >= 0, name);
    H5Aclose(attribute);
    H5Sclose(space);
}

std::vector<int> boxValues(const Box& b) {
    return std::vector<int>(b.begin(), b.end());
}

int bitsOf(Precision p) {
    return p == Precision::Half ? 16 : p == Precision::Float ? 32 : 64;
}

// Both corners of a box are inclusive, hence the + 1: in {0, 0, 0, 5, 4, 3} axis 1 runs from 0 to
// 4 and has size 5.
int size(const Box& b, int axis) {
    return b[axis + 3] - b[axis] + 1;
}

}  // namespace

Matrix4 Matrix4::identity() {
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0 : 0.0;
    return m;
}

// Converts without rounding: a value that half precision cannot hold exactly throws, so the tests
// can compare what they read for equality. For 0.75 the float's exponent field 126 becomes 126 -
// 127 + 15 = 14 and the mantissa 0x400000 becomes 0x200, giving 0x3A00. A value such as 0.1 has
// low mantissa bits set and is refused.
std::uint16_t floatToHalfBits(float v) {
    std::uint32_t f;
    std::memcpy(&f, &v, sizeof f);
    std::uint16_t sign = static_cast<std::uint16_t>((f >> 16) & 0x8000u);
    // Zero has exponent field 0, which would fail the range check below. Returning the sign alone
    // keeps -0.0 distinct from 0.0.
    if (v == 0.0f) return sign;
    int exponent = static_cast<int>((f >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = f & 0x7FFFFFu;
    // Exponents 1 to 30 are the normal half values; subnormals, infinities and NaN fall outside.
    // The 13 mantissa bits that the shift drops must be zero.
    must(exponent > 0 && exponent < 31 && (mantissa & 0x1FFFu) == 0,
         "value not exact in half precision");
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

void writeStringAttribute(hid_t object, const char* name, const std::string& value) {
    replaceAttribute(object, name);
    // As Field3D writes them: a fixed-length string of strlen bytes, NUL-terminated padding,
    // in a scalar dataspace.
    hid_t type = must(H5Tcopy(H5T_C_S1), name);
    // HDF5 refuses a string type of size 0, so an empty value takes one byte, which the terminator
    // from c_str() fills.
    must(H5Tset_size(type, value.empty() ? 1 : value.size()) >= 0, name);
    must(H5Tset_strpad(type, H5T_STR_NULLTERM) >= 0, name);
    hid_t space = must(H5Screate(H5S_SCALAR), name);
    hid_t attribute = must(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), name);
    must(H5Awrite(attribute, type, value.c_str()) >= 0, name);
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
}

void writeIntAttribute(hid_t object, const char* name, const std::vector<int>& values) {
    writeNumbers(object, name, H5T_STD_I32LE, H5T_NATIVE_INT, values, 1);
}

void writeFloatAttribute(hid_t object, const char* name, const std::vector<float>& values) {
    writeNumbers(object, name, H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, values, 1);
}

void writeDoubleAttribute(hid_t object, const char* name, const std::vector<double>& values,
                          int rank) {
    writeNumbers(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values, rank);
}

// Replaces a dataset of the same name, so edits can use it to swap a layer's values. The product
// of dims must equal values.size(), since H5Dwrite takes the number of values to read from the
// dataspace.
void writeValues(hid_t group, const char* name, Precision precision,
                 const std::vector<double>& values, const std::vector<hsize_t>& dims) {
    if (H5Lexists(group, name, H5P_DEFAULT) > 0)
        must(H5Ldelete(group, name, H5P_DEFAULT) >= 0, name);
    hid_t space = must(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), name);
    hid_t create = must(H5Pcreate(H5P_DATASET_CREATE), name);
    // Data as Field3D stores it: chunks of min(65536, n/2) values, deflate level 9. Two-
    // dimensional block data: chunks of up to three blocks by half a block.
    if (values.size() >= 2) {
        // The 120 values of a 6 x 5 x 4 window give two chunks of 60. A single value would give a
        // chunk of 0, which HDF5 refuses, so such a dataset stays contiguous and unfiltered.
        std::vector<hsize_t> chunk = {std::min<hsize_t>(65536, values.size() / 2)};
        // A chunk may not be larger than a dataset of fixed size, which is why the three blocks
        // are capped by the number of rows. With 8 values to a block the chunk is at most 3 x 4.
        if (dims.size() == 2)
            chunk = {std::min<hsize_t>(3, dims[0]), std::max<hsize_t>(1, dims[1] / 2)};
        must(H5Pset_chunk(create, static_cast<int>(chunk.size()), chunk.data()) >= 0, name);
        if (shuffleValues) must(H5Pset_shuffle(create) >= 0, name);
        must(H5Pset_deflate(create, 9) >= 0, name);
    }
    hid_t fileType = precision == Precision::Half    ? H5T_STD_I16LE
                     : precision == Precision::Float ? H5T_IEEE_F32LE
                                                     : H5T_IEEE_F64LE;
    hid_t dataset =
        must(H5Dcreate2(group, name, fileType, space, H5P_DEFAULT, create, H5P_DEFAULT), name);
    herr_t status;
    if (precision == Precision::Half) {
        // The half bit patterns as signed 16-bit integers, as Field3D stores them.
        std::vector<std::int16_t> bits;
        for (double v : values) {
            std::uint16_t h = floatToHalfBits(static_cast<float>(v));
            std::int16_t s;
            std::memcpy(&s, &h, sizeof s);
            bits.push_back(s);
        }
        status = H5Dwrite(dataset, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, bits.data());
    } else {
        // The values go in as doubles, and HDF5 narrows them to 32 bits when the dataset's type is
        // float.
        status = H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    }
    must(status >= 0, name);
    H5Dclose(dataset);
    H5Pclose(create);
    H5Sclose(space);
}

Field3dWriter::Field3dWriter(const std::string& path) {
    file_ = must(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), path);
    writeIntAttribute(file_, "version_number", {1, 7, 3});
    hid_t metadata =
        must(H5Gcreate2(file_, "field3d_global_metadata", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
             "metadata");
    writeStringAttribute(metadata, "creator", "oskloader tests");
    H5Gclose(metadata);
}

// The partition is closed before the file, because HDF5 keeps a file open internally while any
// object in it is still open. Reading or editing the file has to wait until the writer has gone
// out of scope.
Field3dWriter::~Field3dWriter() {
    closePartition();
    if (file_ >= 0) H5Fclose(file_);
}

// Resetting the id makes a second call harmless and lets openLayer refuse a layer when no
// partition is open.
void Field3dWriter::closePartition() {
    if (partition_ >= 0) H5Gclose(partition_);
    partition_ = H5I_INVALID_HID;
}

// Ends the previous partition and makes the new one the target of later layers. The mapping group
// comes back open: the caller adds the attributes of its mapping type and closes it.
hid_t Field3dWriter::startPartition(const std::string& name, const char* mappingType) {
    closePartition();
    partition_ = must(H5Gcreate2(file_, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), name);
    writeStringAttribute(partition_, "is_field3d_partition", "1");
    hid_t mapping =
        must(H5Gcreate2(partition_, "mapping", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "mapping");
    writeStringAttribute(mapping, "mapping_type", mappingType);
    return mapping;
}

void Field3dWriter::nullPartition(const std::string& name) {
    hid_t mapping = startPartition(name, "NullFieldMapping");
    writeStringAttribute(mapping, "NullFieldMapping data", "NullFieldMapping has no data");
    H5Gclose(mapping);
}

void Field3dWriter::matrixPartition(const std::string& name, const Matrix4& matrix) {
    hid_t mapping = startPartition(name, "MatrixFieldMapping");
    writeIntAttribute(mapping, "num_time_samples", {1});
    writeFloatAttribute(mapping, "time_0", {0.0f});
    // The sixteen entries are copied row by row from contiguous storage, so m[3][2] becomes value
    // 3 * 4 + 2 = 14.
    writeDoubleAttribute(mapping, "matrix_0",
                         std::vector<double>(&matrix.m[0][0], &matrix.m[0][0] + 16), 2);
    H5Gclose(mapping);
}

// Both matrices are the identity, under names that end in the sample's index, 0. Layers can follow
// as in any other partition.
void Field3dWriter::frustumPartition(const std::string& name) {
    hid_t mapping = startPartition(name, "FrustumFieldMapping");
    Matrix4 id = Matrix4::identity();
    std::vector<double> m(&id.m[0][0], &id.m[0][0] + 16);
    writeIntAttribute(mapping, "num_time_samples", {1});
    writeDoubleAttribute(mapping, "screen_to_world_0", m, 2);
    writeDoubleAttribute(mapping, "camera_to_world_0", m, 2);
    writeStringAttribute(mapping, "z_distribution", "uniform");
    H5Gclose(mapping);
}

// Writes what the three layer kinds have in common and returns the group open; the caller adds the
// data and closes it. Extents and window are stored as given, without a check against each other,
// and only the window decides how many values the callers write.
hid_t Field3dWriter::openLayer(const std::string& layer, const char* className, const Box& extents,
                               const Box& window, int components, Precision precision) {
    must(partition_ >= 0, "no partition");
    hid_t group =
        must(H5Gcreate2(partition_, layer.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), layer);
    writeStringAttribute(group, "class_type", "field3d_layer");
    writeStringAttribute(group, "class_name", className);
    writeIntAttribute(group, "version", {1});
    writeIntAttribute(group, "extents", boxValues(extents));
    writeIntAttribute(group, "data_window", boxValues(window));
    writeIntAttribute(group, "components", {components});
    writeIntAttribute(group, "bits_per_component", {bitsOf(precision)});
    hid_t metadata =
        must(H5Gcreate2(group, "metadata", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "metadata");
    writeStringAttribute(metadata, "name", layer);
    H5Gclose(metadata);
    return group;
}

// Stores x fastest, then y, then z, with the components of a voxel side by side. The callback gets
// offsets from the window's lower corner, not absolute voxel coordinates. In a 6 x 5 x 4 window
// with one component, voxel (1, 2, 3) is value (3 * 5 + 2) * 6 + 1 = 103.
void Field3dWriter::dense(const std::string& layer, const Box& extents, const Box& window,
                          int components, Precision precision, const VoxelValue& value) {
    hid_t group = openLayer(layer, "DenseField", extents, window, components, precision);
    std::vector<double> values;
    for (int z = 0; z < size(window, 2); ++z)
        for (int y = 0; y < size(window, 1); ++y)
            for (int x = 0; x < size(window, 0); ++x)
                for (int c = 0; c < components; ++c) values.push_back(value(x, y, z, c));
    writeValues(group, "data", precision, values, {values.size()});
    H5Gclose(group);
}

// Splits the window into cubic blocks of 2^order voxels a side. Every block gets a flag and an
// empty value for each component, but only those for which allocated returns true add voxels to
// the data.
void Field3dWriter::sparse(const std::string& layer, const Box& extents, const Box& window,
                           int components, Precision precision, int order, const VoxelValue& value,
                           const std::function<bool(int, int, int)>& allocated,
                           const std::function<double(int, int)>& emptyValue) {
    hid_t group = openLayer(layer, "SparseField", extents, window, components, precision);
    const int side = 1 << order;
    int res[3], n[3];
    for (int a = 0; a < 3; ++a) {
        n[a] = size(window, a);
        // Rounds up so that a partly filled block at the edge still counts. A 6 x 5 x 4 window
        // with side 2 gives 3 x 3 x 2 = 18 blocks.
        res[a] = (n[a] + side - 1) / side;
    }
    const int blocks = res[0] * res[1] * res[2];
    std::vector<double> empty;
    std::vector<std::int8_t> isAllocated;
    std::vector<double> data;
    int occupied = 0;
    for (int bk = 0; bk < res[2]; ++bk)
        for (int bj = 0; bj < res[1]; ++bj)
            for (int bi = 0; bi < res[0]; ++bi) {
                int id = bk * res[0] * res[1] + bj * res[0] + bi;
                for (int c = 0; c < components; ++c) empty.push_back(emptyValue(id, c));
                bool stored = allocated(bi, bj, bk);
                isAllocated.push_back(stored ? 1 : 0);
                // Skipped blocks leave no gap in the data: a block's row there is the number of
                // stored blocks before it, not its id. If block 1 is skipped, block 2 is row 1.
                if (!stored) continue;
                ++occupied;
                // Whole blocks, voxel offset vk * side^2 + vj * side + vi; voxels beyond the
                // window hold the block's empty value.
                for (int vk = 0; vk < side; ++vk)
                    for (int vj = 0; vj < side; ++vj)
                        for (int vi = 0; vi < side; ++vi)
                            for (int c = 0; c < components; ++c) {
                                int x = bi * side + vi, y = bj * side + vj, z = bk * side + vk;
                                // With 5 voxels in y and side 2, the third block covers y = 4 and
                                // y = 5, and y = 5 is padding. The value callback is therefore
                                // never asked for a voxel outside the window.
                                bool inside = x < n[0] && y < n[1] && z < n[2];
                                data.push_back(inside ? value(x, y, z, c) : emptyValue(id, c));
                            }
            }
    writeIntAttribute(group, "block_order", {order});
    writeIntAttribute(group, "block_res", {res[0], res[1], res[2]});
    writeIntAttribute(group, "num_blocks", {blocks});
    writeIntAttribute(group, "num_occupied_blocks", {occupied});
    hsize_t count = isAllocated.size();
    hid_t space = must(H5Screate_simple(1, &count, nullptr), "flags");
    // One signed byte for each block, in the order of the block ids. Unlike the values, the flags
    // are stored without chunks or compression.
    hid_t flags = must(H5Dcreate2(group, "block_is_allocated_data", H5T_STD_I8LE, space,
                                  H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                       "flags");
    must(H5Dwrite(flags, H5T_NATIVE_INT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, isAllocated.data()) >= 0,
         "flags");
    H5Dclose(flags);
    H5Sclose(space);
    writeValues(group, "block_empty_value_data", precision, empty, {empty.size()});
    // With no block stored there is no data dataset at all, and the flags and empty values alone
    // describe the layer.
    if (occupied > 0)
        writeValues(group, "data", precision, data,
                    {hsize_t(occupied), hsize_t(side * side * side * components)});
    H5Gclose(group);
}

// Writes one dataset of face values for each axis, though the layer's attributes state three
// components. The callback gets the axis first, then the face's offsets within the window.
void Field3dWriter::mac(const std::string& layer, const Box& extents, const Box& window,
                        Precision precision,
                        const std::function<double(int, int, int, int)>& face) {
    hid_t group = openLayer(layer, "MACField", extents, window, 3, precision);
    const char* names[3] = {"u_data", "v_data", "w_data"};
    for (int axis = 0; axis < 3; ++axis) {
        int n[3] = {size(window, 0), size(window, 1), size(window, 2)};
        // N cells in a row have N + 1 faces, and only along the face's own axis. A 6 x 5 x 4
        // window thus has 7 * 5 * 4 = 140 u faces, 6 * 6 * 4 = 144 v faces and 6 * 5 * 5 = 150 w
        // faces.
        n[axis] += 1;
        std::vector<double> values;
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i) values.push_back(face(axis, i, j, k));
        writeValues(group, names[axis], precision, values, {values.size()});
    }
    H5Gclose(group);
}

// The object's path is taken from the root group. The edit borrows the handle and must not close
// it, but must close whatever it opens itself, or HDF5 keeps the file open after this returns.
void editObject(const std::string& path, const std::string& objectPath,
                const std::function<void(hid_t)>& edit) {
    hid_t file = must(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), path);
    hid_t object = must(H5Oopen(file, objectPath.c_str(), H5P_DEFAULT), objectPath);
    edit(object);
    H5Oclose(object);
    H5Fclose(file);
}

// Throws if there is no such child, so a misspelt name cannot pass for a removal.
void removeChild(const std::string& path, const std::string& objectPath, const std::string& name) {
    editObject(path, objectPath, [&](hid_t object) {
        must(H5Ldelete(object, name.c_str(), H5P_DEFAULT) >= 0, name);
    });
}

}  // namespace f3dtest
