// ValueSource: one dataset of layer values, read in ranges as float, double or bytes.
//
// Values are addressed in the dataset's element order (a two-dimensional dataset, as sparse
// blocks may be stored, row by row). The stored type decides the conversion: an HDF5 float
// type is converted to float or double; a 16-bit integer type in a 16-bit layer holds half bit
// patterns.
//
// Storage is checked before anything is read. Unfiltered data (compact, contiguous, or chunked
// without filters) must be stored whole, and HDF5 reads it. Deflated chunks (Field3D's only
// filter, optionally after shuffle) are read raw and inflated here, each to exactly the bytes
// of one chunk or the read fails: HDF5 1.10 takes a chunk that inflates short as a whole one
// and copies past its buffer. Other filters are refused.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <vector>

#include "Hdf5Handle.h"

namespace f3d {

class ValueSource {
public:
    // Opens dataset `name` of the layer group and checks that it holds exactly `expected`
    // values; kOk, or kDamaged (missing, other length, a type that cannot hold the layer's
    // values, a shape the reader does not address, storage that cannot hold the values).
    int open(hid_t layer, const char* name, int bits, std::int64_t expected);
    // The same for a dataset of integers read as bytes (sparse allocation flags).
    int openBytes(hid_t layer, const char* name, std::int64_t expected);

    // Reads `count` values from element `offset` on. float serves half and float layers,
    // double serves 64-bit layers. False when the data cannot be read or the range is outside
    // the dataset.
    bool read(std::int64_t offset, std::int64_t count, float* out);
    bool read(std::int64_t offset, std::int64_t count, double* out);
    bool read(std::int64_t offset, std::int64_t count, std::int8_t* out);
    // The stored half bit patterns themselves (a half layer only), for readers that convert
    // them as they place the values.
    bool readHalfBits(std::int64_t offset, std::int64_t count, std::uint16_t* out);
    bool half() const { return half_; }

private:
    enum class Filters { None, Deflate, ShuffleDeflate };

    int openDataset(hid_t layer, const char* name, std::int64_t expected);
    int checkStorage();
    bool readElements(std::int64_t offset, std::int64_t count, hid_t memoryType,
                      std::size_t memorySize, void* out);
    bool readDirect(std::int64_t offset, std::int64_t count, hid_t memoryType, void* out);
    bool readChunks(std::int64_t offset, std::int64_t count, hid_t memoryType,
                    std::size_t memorySize, unsigned char* out);
    // Inflates chunk (row, column) of the chunk grid and converts it to memoryType: into
    // chunk_ (kept for the next read), or into `into` (room for the chunk's elements in the
    // memory type, which is no smaller than the stored type).
    bool decodeChunk(hsize_t row, hsize_t column, hid_t memoryType, std::size_t memorySize,
                     unsigned char* into = nullptr);

    Hdf5Handle dataset_;
    Hdf5Handle fileSpace_;
    Hdf5Handle fileType_;
    std::size_t fileTypeSize_ = 0;
    bool half_ = false;
    hid_t halfType_ = H5I_INVALID_HID;  // native 16-bit integer of the stored sign
    int rank_ = 1;
    hsize_t dims_[2] = {0, 1};
    std::int64_t count_ = 0;
    Filters filters_ = Filters::None;
    bool chunked_ = false;
    hsize_t chunkDims_[2] = {1, 1};

    // The chunk decoded last, converted; (row, column) and type of what it holds.
    std::vector<unsigned char> chunk_;
    std::vector<unsigned char> raw_;
    std::vector<unsigned char> inflated_;
    bool chunkValid_ = false;
    hsize_t chunkRow_ = 0, chunkColumn_ = 0;
    hid_t chunkType_ = H5I_INVALID_HID;
    std::vector<std::uint16_t> halfScratch_;
};

}  // namespace f3d
