/*
 * Opens one HDF5 dataset, checks its shape, type and storage, and then serves ranges of it
 * converted to the caller's type. Opening must succeed before a read, since it sets the
 * dimensions, filters and type sizes the reads rely on. Each read goes through readElements, which
 * checks the range and hands it to HDF5 or, for deflated chunks, to readChunks and decodeChunk.
 * The chunk decoded last is kept in chunk_, so consecutive ranges that share a chunk inflate it
 * once. Reads change this cache and the scratch buffers, so one object must not be read from two
 * threads at once.
 */
#include "ValueSource.h"

#include <algorithm>
#include <cstring>

#include "HalfFloat.h"
#include "Inflate.h"
#include "Results.h"

namespace f3d {

namespace {

// Deflate packs at most 1032 bytes into one: a deflated dataset whose stored bytes could not
// hold its values even so is not backed by the file (declared far larger than what was
// written). Refusing it keeps a small damaged file from making the reader allocate gigabytes.
constexpr double kBestDeflateRatio = 1032.0;

// HDF5's shuffle stores byte b of every element together, byte plane after byte plane.
void unshuffleBytes(const unsigned char* in, unsigned char* out, std::size_t elements,
                    std::size_t elementSize) {
    // With two elements of four bytes, in[5] is byte 2 of element 1 and goes to out[6]. The two
    // buffers must not overlap, as bytes are overwritten before they would be read.
    for (std::size_t b = 0; b < elementSize; ++b)
        for (std::size_t e = 0; e < elements; ++e) out[e * elementSize + b] = in[b * elements + e];
}

}  // namespace

// Leaves a one-dimensional dataset with dims_[1] = 1, so products and divisions by it work for
// both ranks. The cached chunk is dropped first because its key holds no dataset: after a reopen,
// the same row and column would otherwise return the previous dataset's values.
int ValueSource::openDataset(hid_t layer, const char* name, std::int64_t expected) {
    chunkValid_ = false;
    dataset_ = openChildDataset(layer, name);
    if (!dataset_) return kDamaged;
    fileSpace_ = dataspaceHandle(H5Dget_space(dataset_.get()));
    if (!fileSpace_ || H5Sget_simple_extent_type(fileSpace_.get()) != H5S_SIMPLE) return kDamaged;
    int rank = H5Sget_simple_extent_ndims(fileSpace_.get());
    if (rank != 1 && rank != 2) return kDamaged;
    dims_[1] = 1;
    if (H5Sget_simple_extent_dims(fileSpace_.get(), dims_, nullptr) != rank) return kDamaged;
    rank_ = rank;
    if (dims_[0] == 0 || dims_[1] == 0) return kDamaged;
    hssize_t points = H5Sget_simple_extent_npoints(fileSpace_.get());
    if (points < 0 || points != expected) return kDamaged;
    count_ = points;
    fileType_ = datatypeHandle(H5Dget_type(dataset_.get()));
    if (!fileType_) return kDamaged;
    fileTypeSize_ = H5Tget_size(fileType_.get());
    if (fileTypeSize_ == 0 || fileTypeSize_ > 16) return kDamaged;
    return checkStorage();
}

// Compares the bytes stored in the file with the bytes the values need, and picks the read path
// through chunked_ and filters_. The sizes are compared as doubles so that the products cannot
// overflow an integer.
int ValueSource::checkStorage() {
    Hdf5Handle create = propertyHandle(H5Dget_create_plist(dataset_.get()));
    if (!create) return kDamaged;
    const double raw = static_cast<double>(count_) * static_cast<double>(fileTypeSize_);
    const double stored = static_cast<double>(H5Dget_storage_size(dataset_.get()));
    int filters = H5Pget_nfilters(create.get());
    if (filters < 0) return kDamaged;
    switch (H5Pget_layout(create.get())) {
        case H5D_COMPACT:
        case H5D_CONTIGUOUS:
            // Exactly the values' bytes (HDF5 would copy past a compact dataset's stored bytes
            // if its layout message claimed less than the dataspace needs).
            chunked_ = false;
            return filters == 0 && stored == raw ? kOk : kDamaged;
        case H5D_CHUNKED:
            break;
        default:
            return kDamaged;
    }
    chunked_ = true;
    chunkDims_[1] = 1;
    if (H5Pget_chunk(create.get(), rank_, chunkDims_) != rank_) return kDamaged;
    // With no chunk axis longer than the dataset's, a decoded chunk never has more elements than
    // the dataset, which bounds the buffers in decodeChunk.
    for (int a = 0; a < rank_; ++a)
        if (chunkDims_[a] == 0 || chunkDims_[a] > dims_[a]) return kDamaged;
    std::vector<H5Z_filter_t> ids;
    for (int i = 0; i < filters; ++i) {
        // valueCount goes in as the capacity of `values`. A failed query returns a negative id,
        // which matches no accepted filter and so ends in kDamaged below.
        unsigned flags = 0, values[8];
        std::size_t valueCount = 8;
        H5Z_filter_t id = H5Pget_filter2(create.get(), static_cast<unsigned>(i), &flags,
                                         &valueCount, values, 0, nullptr, nullptr);
        ids.push_back(id);
    }
    if (ids.empty()) {
        filters_ = Filters::None;
        // More than raw is normal here: 10 floats in chunks of 4 take three whole chunks, 48 bytes
        // for 40 bytes of values.
        return stored >= raw ? kOk : kDamaged;  // unfiltered chunks are stored whole
    }
    if (ids.size() == 1 && ids[0] == H5Z_FILTER_DEFLATE)
        filters_ = Filters::Deflate;
    else if (ids.size() == 2 && ids[0] == H5Z_FILTER_SHUFFLE && ids[1] == H5Z_FILTER_DEFLATE)
        filters_ = Filters::ShuffleDeflate;
    else
        return kDamaged;
    // For example, 1048576 floats are 4194304 bytes, so at least 4065 stored bytes are needed.
    return stored * kBestDeflateRatio >= raw ? kOk : kDamaged;
}

// An integer type is accepted only as two-byte half patterns in a 16-bit layer; any other integer
// dataset is refused rather than converted as numbers.
int ValueSource::open(hid_t layer, const char* name, int bits, std::int64_t expected) {
    if (int r = openDataset(layer, name, expected)) return r;
    H5T_class_t cls = H5Tget_class(fileType_.get());
    if (cls == H5T_FLOAT) {
        half_ = false;
    } else if (cls == H5T_INTEGER && bits == 16 && fileTypeSize_ == 2) {
        half_ = true;
        // The memory type keeps the stored sign because HDF5 clips values that do not fit. The
        // half -1.0 is 0xBC00, or -17408 as a signed integer, and would become 0 if converted to
        // unsigned.
        halfType_ =
            H5Tget_sign(fileType_.get()) == H5T_SGN_NONE ? H5T_NATIVE_UINT16 : H5T_NATIVE_INT16;
    } else {
        return kDamaged;
    }
    return kOk;
}

int ValueSource::openBytes(hid_t layer, const char* name, std::int64_t expected) {
    if (int r = openDataset(layer, name, expected)) return r;
    return H5Tget_class(fileType_.get()) == H5T_INTEGER ? kOk : kDamaged;
}

bool ValueSource::readElements(std::int64_t offset, std::int64_t count, hid_t memoryType,
                               std::size_t memorySize, void* out) {
    // Written as a subtraction, since offset + count could overflow; offset is already known to be
    // at most count_.
    if (offset < 0 || count <= 0 || offset > count_ || count > count_ - offset) return false;
    if (rank_ == 2 && (hsize_t(offset) % dims_[1] || hsize_t(count) % dims_[1]))
        return false;  // whole rows only: the sparse reader asks for whole blocks
    if (chunked_ && filters_ != Filters::None)
        return readChunks(offset, count, memoryType, memorySize, static_cast<unsigned char*>(out));
    return readDirect(offset, count, memoryType, out);
}

// Selects the range in the file and reads it into a flat memory space. HDF5 pairs the two
// selections in row-major order, so rows arrive one after another, and it converts to memoryType
// on the way.
bool ValueSource::readDirect(std::int64_t offset, std::int64_t count, hid_t memoryType, void* out) {
    hsize_t start[2] = {0, 0}, extent[2] = {0, 0};
    if (rank_ == 1) {
        start[0] = static_cast<hsize_t>(offset);
        extent[0] = static_cast<hsize_t>(count);
    } else {
        // readElements has made sure both divisions are exact: with rows of 4096, offset 8192 and
        // count 4096 select row 2 alone.
        start[0] = hsize_t(offset) / dims_[1];
        extent[0] = hsize_t(count) / dims_[1];
        extent[1] = dims_[1];
    }
    if (H5Sselect_hyperslab(fileSpace_.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0)
        return false;
    hsize_t flat = static_cast<hsize_t>(count);
    Hdf5Handle memorySpace = dataspaceHandle(H5Screate_simple(1, &flat, nullptr));
    if (!memorySpace) return false;
    return H5Dread(dataset_.get(), memoryType, memorySpace.get(), fileSpace_.get(), H5P_DEFAULT,
                   out) >= 0;
}

bool ValueSource::decodeChunk(hsize_t row, hsize_t column, hid_t memoryType, std::size_t memorySize,
                              unsigned char* into) {
    if (!into && chunkValid_ && chunkRow_ == row && chunkColumn_ == column &&
        chunkType_ == memoryType)
        return true;
    // chunk_ is about to be overwritten, so its key must go first; a failure further down would
    // otherwise leave the old key on partly written data. A decode into the caller's range does
    // not touch chunk_ and leaves the key valid.
    if (!into) chunkValid_ = false;
    const std::size_t elements = static_cast<std::size_t>(chunkDims_[0] * chunkDims_[1]);
    const std::size_t chunkBytes = elements * fileTypeSize_;
    hsize_t origin[2] = {row * chunkDims_[0], column * chunkDims_[1]};
    hsize_t storedBytes = 0;
    // The size is checked before raw_ grows to it. A size of 0 means the chunk was never written,
    // and the read fails instead of supplying fill values.
    if (H5Dget_chunk_storage_size(dataset_.get(), origin, &storedBytes) < 0 || storedBytes == 0 ||
        storedBytes > storedStreamLimit(chunkBytes))
        return false;
    raw_.resize(static_cast<std::size_t>(storedBytes));
    std::uint32_t skipped = 0;
    if (H5Dread_chunk(dataset_.get(), H5P_DEFAULT, origin, &skipped, raw_.data()) < 0) return false;

    if (!into) {
        // H5Tconvert works in place, so the buffer needs room for the larger of the stored and the
        // memory type.
        chunk_.resize(elements * std::max(fileTypeSize_, memorySize));
        into = chunk_.data();
    }
    // Undo the filters in reverse order; a set bit of `skipped` marks a filter this chunk was
    // stored without.
    const bool shuffled = filters_ == Filters::ShuffleDeflate;
    // Bit i of the mask belongs to filter i of the pipeline, so deflate is bit 0 alone but bit 1
    // after shuffle. With shuffle and a mask of 2, the raw bytes are already whole and are only
    // unshuffled.
    const bool deflated = !(skipped & (shuffled ? 2u : 1u));
    const bool unshuffle = shuffled && !(skipped & 1u);
    const unsigned char* source = raw_.data();
    if (deflated) {
        unsigned char* target = into;
        if (unshuffle) {
            inflated_.resize(chunkBytes);
            target = inflated_.data();
        }
        if (!inflateExactly(raw_.data(), raw_.size(), target, chunkBytes)) return false;
        source = target;
    } else if (raw_.size() != chunkBytes) {
        return false;
    }
    if (unshuffle)
        unshuffleBytes(source, into, elements, fileTypeSize_);
    else if (source != into)
        std::memcpy(into, source, chunkBytes);
    if (H5Tconvert(fileType_.get(), memoryType, elements, into, nullptr, H5P_DEFAULT) < 0)
        return false;
    if (into != chunk_.data()) return true;  // decoded straight into the caller's range
    chunkValid_ = true;
    chunkRow_ = row;
    chunkColumn_ = column;
    chunkType_ = memoryType;
    return true;
}

// Splits the range into runs that lie on one row inside one chunk. With 10 values in chunks of 4,
// offset 3 and count 6 give runs of 1, 4 and 1: the middle one is decoded straight into `out`, the
// others are copied from chunk_.
bool ValueSource::readChunks(std::int64_t offset, std::int64_t count, hid_t memoryType,
                             std::size_t memorySize, unsigned char* out) {
    // A one-dimensional dataset is read as one row of chunks.
    const hsize_t columns = rank_ == 2 ? dims_[1] : dims_[0];
    const hsize_t chunkRows = rank_ == 2 ? chunkDims_[0] : 1;
    const hsize_t chunkColumns = rank_ == 2 ? chunkDims_[1] : chunkDims_[0];
    const hsize_t first = static_cast<hsize_t>(offset), end = first + hsize_t(count);
    // Element e of the range is (row e / columns, column e % columns).
    hsize_t e = first;
    while (e < end) {
        const hsize_t row = e / columns, column = e % columns;
        const hsize_t gridRow = row / chunkRows, gridColumn = column / chunkColumns;
        // The run of elements on this row inside this chunk.
        const hsize_t chunkEnd = std::min(columns, (gridColumn + 1) * chunkColumns);
        const hsize_t run = std::min(end - e, chunkEnd - column);
        // The run must cover the full chunk, because decodeChunk writes all its elements, even
        // those past the dataset's end in an edge chunk. The stored type must also fit the memory
        // type, as the bytes are converted in place. A chunk already in chunk_ is copied instead.
        if (rank_ == 1 && run == chunkColumns && memorySize >= fileTypeSize_ &&
            !(chunkValid_ && chunkRow_ == gridColumn && chunkType_ == memoryType)) {
            // A whole chunk of the range: inflated and converted in place, no copy.
            if (!decodeChunk(gridColumn, 0, memoryType, memorySize, out + (e - first) * memorySize))
                return false;
            e += run;
            continue;
        }
        // In one dimension the chunk index is passed as the row, which is why the test above
        // compares chunkRow_ with gridColumn.
        if (!(rank_ == 2 ? decodeChunk(gridRow, gridColumn, memoryType, memorySize)
                         : decodeChunk(gridColumn, 0, memoryType, memorySize)))
            return false;
        // With chunks of 2 by 3, row 5 and column 4 lie in chunk (2, 1) at element (5 - 4) * 3 +
        // (4 - 3) = 4.
        const hsize_t inChunk =
            (row - gridRow * chunkRows) * chunkColumns + (column - gridColumn * chunkColumns);
        std::memcpy(out + (e - first) * memorySize, chunk_.data() + inChunk * memorySize,
                    static_cast<std::size_t>(run) * memorySize);
        e += run;
    }
    return true;
}

bool ValueSource::read(std::int64_t offset, std::int64_t count, float* out) {
    if (!half_) return readElements(offset, count, H5T_NATIVE_FLOAT, sizeof(float), out);
    // Tested before the resize, where a negative count would turn into a huge size.
    if (count <= 0) return false;
    halfScratch_.resize(static_cast<std::size_t>(count));
    if (!readHalfBits(offset, count, halfScratch_.data())) return false;
    const float* table = halfTable();
    // The bit pattern itself is the index into the table, so it must be the unsigned 16-bit value.
    for (std::int64_t i = 0; i < count; ++i) out[i] = table[halfScratch_[i]];
    return true;
}

bool ValueSource::readHalfBits(std::int64_t offset, std::int64_t count, std::uint16_t* out) {
    return half_ && readElements(offset, count, halfType_, sizeof(std::uint16_t), out);
}

bool ValueSource::read(std::int64_t offset, std::int64_t count, double* out) {
    if (half_) return false;  // half layers are 16-bit and read as float
    return readElements(offset, count, H5T_NATIVE_DOUBLE, sizeof(double), out);
}

// HDF5 clips wider integers to the int8 range, so a nonzero flag stays nonzero: 256 reads as 127,
// not 0.
bool ValueSource::read(std::int64_t offset, std::int64_t count, std::int8_t* out) {
    return readElements(offset, count, H5T_NATIVE_INT8, sizeof(std::int8_t), out);
}

}  // namespace f3d
