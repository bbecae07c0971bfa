/*
 * Reads Field3D layers from an Ogawa file behind the FieldFile interface. openOgawaFieldFile
 * checks the container; readCatalog then walks partitions and layers, turns attributes into
 * headers and remembers each partition's mapping group. readMapping looks that group up, so it
 * needs the catalog read first, and readLayer goes back to the layer through the group reference
 * kept in its header. Voxel data passes through OgawaValues for dense layers, or block by block
 * through a callback for sparse ones, and reaches the caller's float planes by way of
 * readDenseValues and placeSparseBlocks.
 */
#include "OgawaField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DenseValues.h"
#include "FieldMapping.h"
#include "HalfFloat.h"
#include "Inflate.h"
#include "OgawaArchive.h"
#include "OgawaObjects.h"
#include "Results.h"
#include "SparseBlocks.h"

namespace f3d {

namespace {

// Values of one stored array (a dense element, a block's empty values) at a position of the
// file: the value source readDenseValues takes.
class OgawaValues {
public:
    // position is the absolute file offset of the first value, as dataExtent gives it. The archive
    // is held by reference and must outlive this object.
    OgawaValues(OgawaArchive& archive, std::uint64_t position, int bits)
        : archive_(archive), position_(position), bits_(bits) {}

    bool half() const { return bits_ == 16; }

    // Offsets and counts are in values, not bytes. Half values are read as raw bits and looked up
    // in the table; 64-bit data is refused, because the double overload serves it.
    bool read(std::int64_t offset, std::int64_t count, float* out) {
        if (bits_ == 32) return bytes(offset, count, 4, out);
        if (bits_ != 16 || count < 0) return false;
        halfBits_.resize(static_cast<std::size_t>(count));
        if (!readHalfBits(offset, count, halfBits_.data())) return false;
        const float* table = halfTable();
        for (std::int64_t i = 0; i < count; ++i) out[i] = table[halfBits_[i]];
        return true;
    }
    bool read(std::int64_t offset, std::int64_t count, double* out) {
        return bits_ == 64 && bytes(offset, count, 8, out);
    }
    bool readHalfBits(std::int64_t offset, std::int64_t count, std::uint16_t* out) {
        return bits_ == 16 && bytes(offset, count, 2, out);
    }

private:
    bool bytes(std::int64_t offset, std::int64_t count, int size, void* out) {
        if (offset < 0 || count < 0) return false;
        // The bytes are copied as stored, so this relies on a little-endian host. For 16-bit
        // values at offset 100 the read starts 200 bytes after position_.
        return archive_.readBytes(position_ + std::uint64_t(offset) * size,
                                  std::uint64_t(count) * size, out);
    }

    OgawaArchive& archive_;
    std::uint64_t position_;
    int bits_;
    std::vector<std::uint16_t> halfBits_;
};

// Precision and component count of a data type code: 8, 9, 10 scalar half, float, double;
// 11, 12, 13 their vectors. False for other codes.
bool dataType(std::int32_t type, int& bits, int& components) {
    if (type < kOgawaHalf || type > kOgawaVec3Double) return false;
    static const int kBits[3] = {16, 32, 64};
    // Scalar and vector codes both run half, float, double, so the remainder picks the precision:
    // type 12 gives (12 - 8) % 3 = 1, that is 32 bits, and 12 >= 11 makes it a vector.
    bits = kBits[(type - kOgawaHalf) % 3];
    components = type >= kOgawaVec3Half ? 3 : 1;
    return true;
}

std::int32_t scalarType(int bits) {
    return bits == 16 ? kOgawaHalf : bits == 32 ? kOgawaFloat : kOgawaDouble;
}

std::int32_t valueType(const LayerHeader& h) {
    // The vector codes lie 3 above their scalars: float 9 becomes 12.
    return scalarType(h.bits) + (h.components == 3 ? 3 : 0);
}

// components and bits_per_component: int32 in dense layers, uint8 in sparse ones.
bool countAttribute(OgawaArchive& archive, const std::vector<OgawaObject>& members,
                    const char* name, std::int32_t& out) {
    return ogawaInt32(archive, members, name, out) || ogawaUint8(archive, members, name, out);
}

bool box(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* minName,
         const char* maxName, std::int32_t min[3], std::int32_t max[3], std::int64_t size[3]) {
    if (!ogawaVec3i(archive, members, minName, min) || !ogawaVec3i(archive, members, maxName, max))
        return false;
    for (int a = 0; a < 3; ++a) {
        // Bounds are inclusive and may be negative: -2 to 5 is 8 voxels. The subtraction is done
        // in 64 bits, since max - min can overflow int32, and an inverted box gives a size below
        // 1.
        size[a] = std::int64_t(max[a]) - min[a] + 1;
        if (size[a] < 1 || size[a] > INT32_MAX) return false;
    }
    return true;
}

// The groups of `members` other than `skip`, in name order; of two groups of one name, the
// first in the file.
std::vector<const OgawaObject*> groupsByName(const std::vector<OgawaObject>& members,
                                             const char* skip) {
    // The pointers refer into members, which must stay alive and unchanged while they are used.
    std::vector<const OgawaObject*> groups;
    for (const OgawaObject& m : members)
        if (m.kind == OgawaKind::Group && m.name != skip) groups.push_back(&m);
    // The sort must be stable: equal names then keep file order, and unique, which keeps the first
    // of each run, drops the later ones.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const OgawaObject* a, const OgawaObject* b) { return a->name < b->name; });
    groups.erase(
        std::unique(groups.begin(), groups.end(),
                    [](const OgawaObject* a, const OgawaObject* b) { return a->name == b->name; }),
        groups.end());
    return groups;
}

class OgawaFieldFile : public FieldFile {
public:
    int open(const char* fileName) { return archive_.open(fileName); }

    int readCatalog(Catalog& catalog) override;
    int readMapping(const LayerHeader& layer, double matrix[4][4]) override;
    int readLayer(const LayerHeader& layer, float* const planes[3]) override;

private:
    // False when the group is not a layer this plug-in lists or refuses by name (MIP and
    // unknown classes, component counts other than 1 and 3); the header's status says what an
    // import of it gives.
    bool readLayerHeader(const std::vector<OgawaObject>& members, LayerHeader& h, bool& listed);
    int readDense(const LayerHeader& h, const std::vector<OgawaObject>& members,
                  float* const planes[3]);
    template <class T>
    int readSparse(const LayerHeader& h, const std::vector<OgawaObject>& members,
                   float* const planes[3]);
    // One array of `count` values of the layer's type: a dataset of exactly one element of
    // exactly that size. Its position in the file.
    bool singleElement(const std::vector<OgawaObject>& members, const char* name, std::int32_t type,
                       std::int64_t count, std::uint64_t& position);

    OgawaArchive archive_;
    // Filled by readCatalog; a partition without a mapping group has no entry, and readMapping
    // then gives kDamaged.
    std::map<std::string, std::uint64_t> mappings_;  // partition name -> its mapping group
};

int OgawaFieldFile::readCatalog(Catalog& catalog) {
    catalog = Catalog();
    std::vector<OgawaObject> root;
    if (!readOgawaMembers(archive_, archive_.root(), root)) return kDamaged;
    for (const OgawaObject* partition : groupsByName(root, "field3d_global_metadata")) {
        std::vector<OgawaObject> members;
        if (!readOgawaMembers(archive_, partition->ref, members)) return kDamaged;
        if (const OgawaObject* mapping = findOgawaMember(members, OgawaKind::Group, "mapping"))
            mappings_[partition->name] = mapping->ref;
        for (const OgawaObject* layer : groupsByName(members, "mapping")) {
            std::vector<OgawaObject> attributes;
            // One unreadable group fails the whole catalog, unlike a bad layer header, which is
            // kept with its status or skipped.
            if (!readOgawaMembers(archive_, layer->ref, attributes)) return kDamaged;
            LayerHeader header;
            bool listed = true;
            if (!readLayerHeader(attributes, header, listed)) continue;
            header.partition = partition->name;
            header.layer = layer->name;
            header.group = layer->ref;
            addLayer(catalog, std::move(header), listed);
        }
    }
    return kOk;
}

bool OgawaFieldFile::readLayerHeader(const std::vector<OgawaObject>& members, LayerHeader& h,
                                     bool& listed) {
    std::string className;
    if (!ogawaString(archive_, members, "class_name", className)) return false;
    if (className == "MACField") {
        // Field3D 1.7 writes a MAC layer's name and class here, and none of its faces.
        h.fieldClass = FieldClass::Mac;
        h.components = 3;
        h.status = kUnsupportedLayer;
        // Not listed, yet still added to the catalog, so a request by name finds it and gets
        // kUnsupportedLayer instead of no match.
        listed = false;
        return true;
    }
    if (className == "DenseField")
        h.fieldClass = FieldClass::Dense;
    else if (className == "SparseField")
        h.fieldClass = FieldClass::Sparse;
    else
        return false;

    std::int32_t components = 0, bits = 0, version = 0;
    // Without a usable component count no channels could be formed, so these cases drop the layer;
    // later failures only set the status.
    if (!countAttribute(archive_, members, "components", components)) return false;
    if (components != 1 && components != 3) return false;
    h.components = components;
    h.status = kOk;
    if (!countAttribute(archive_, members, "bits_per_component", bits) ||
        !ogawaInt32(archive_, members, "version", version) || version != 1) {
        h.status = kDamaged;
    } else if (bits != 16 && bits != 32 && bits != 64) {
        h.status = kUnsupportedLayer;
    } else {
        h.bits = bits;
    }
    // Runs whatever the status is, and a bad box overrides an unsupported precision with kDamaged.
    // The x * y product is tested before cellCount: each side is below 2^31, so x * y stays below
    // 2^62, and once it is at most 2^31 the product with z does too.
    if (!box(archive_, members, "extents_min", "extents_max", h.extentsMin, h.extentsMax,
             h.extentsSize) ||
        !box(archive_, members, "data_window_min", "data_window_max", h.windowMin, h.windowMax,
             h.windowSize) ||
        h.windowSize[0] * h.windowSize[1] > kMaxCells || h.cellCount() > kMaxCells)
        h.status = kDamaged;

    // The data's type code must tell the same precision and component count.
    if (h.status == kOk) {
        // The compression flag has not been read at this point, so both kinds are tried, the plain
        // dataset first.
        const OgawaObject* data = nullptr;
        for (OgawaKind kind : {OgawaKind::Dataset, OgawaKind::CompressedDataset})
            if (!data) data = findOgawaMember(members, kind, "data");
        std::int32_t type = -1;
        std::vector<std::uint64_t> elements;
        int typeBits = 0, typeComponents = 0;
        if (!data || !readOgawaDataset(archive_, *data, type, elements) ||
            !dataType(type, typeBits, typeComponents) || typeBits != h.bits ||
            typeComponents != h.components)
            h.status = kDamaged;
    }
    return true;
}

int OgawaFieldFile::readMapping(const LayerHeader& layer, double m[4][4]) {
    auto found = mappings_.find(layer.partition);
    std::vector<OgawaObject> members;
    std::string type;
    if (found == mappings_.end() || !readOgawaMembers(archive_, found->second, members) ||
        !ogawaString(archive_, members, "mapping_type", type))
        return kDamaged;
    if (type == "NullFieldMapping") {
        setIdentity(m);
        return kOk;
    }
    if (type != "MatrixFieldMapping") return kUnsupportedMapping;
    std::int32_t count = 0;
    if (!ogawaInt32(archive_, members, "num_time_samples", count) || count < 0) return kDamaged;
    // Each sample is two attributes of the file, so the count cannot run ahead of it.
    if (count > static_cast<std::int32_t>(members.size())) return kDamaged;
    std::vector<MappingSample> samples;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        // A missing attribute or a value that is not finite fails the whole mapping, so
        // matrixAtTimeZero gets only finite times and elements.
        MappingSample s;
        double v[16];
        if (!ogawaFloat(archive_, members, ("time_" + index).c_str(), s.time) ||
            !std::isfinite(s.time) ||
            !ogawaMatrix(archive_, members, ("matrix_" + index).c_str(), v))
            return kDamaged;
        for (int e = 0; e < 16; ++e) {
            if (!std::isfinite(v[e])) return kDamaged;
            // The sixteen values fill m row by row: element 7 goes to m[1][3].
            s.m[e / 4][e % 4] = v[e];
        }
        samples.push_back(s);
    }
    matrixAtTimeZero(std::move(samples), m);
    return kOk;
}

// Only a plain dataset will do; a compressed one of the same name is not looked for. On success
// position is the absolute offset of the first value; on failure it may have been changed and must
// not be used.
bool OgawaFieldFile::singleElement(const std::vector<OgawaObject>& members, const char* name,
                                   std::int32_t type, std::int64_t count, std::uint64_t& position) {
    const OgawaObject* dataset = findOgawaMember(members, OgawaKind::Dataset, name);
    std::int32_t stored = -1;
    std::vector<std::uint64_t> elements;
    std::uint64_t size = 0;
    if (!dataset || !readOgawaDataset(archive_, *dataset, stored, elements) || stored != type ||
        elements.size() != 1 || !archive_.dataExtent(elements[0], position, size))
        return false;
    return size == std::uint64_t(count) * std::uint64_t(ogawaTypeSize(type));
}

int OgawaFieldFile::readLayer(const LayerHeader& h, float* const planes[3]) {
    if (h.status != kOk) return h.status;
    std::vector<OgawaObject> members;
    if (!readOgawaMembers(archive_, h.group, members)) return kDamaged;
    if (h.fieldClass == FieldClass::Dense) return readDense(h, members, planes);
    if (h.fieldClass == FieldClass::Sparse)
        return h.bits == 64 ? readSparse<double>(h, members, planes)
                            : readSparse<float>(h, members, planes);
    return kUnsupportedLayer;
}

int OgawaFieldFile::readDense(const LayerHeader& h, const std::vector<OgawaObject>& members,
                              float* const planes[3]) {
    std::uint64_t position = 0;
    if (!singleElement(members, "data", valueType(h), h.cellCount(), position)) return kDamaged;
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only
    OgawaValues values(archive_, position, h.bits);
    return h.bits == 64 ? readDenseValues<double>(values, h, planes)
                        : readDenseValues<float>(values, h, planes);
}

template <class T>
int OgawaFieldFile::readSparse(const LayerHeader& h, const std::vector<OgawaObject>& members,
                               float* const planes[3]) {
    std::int32_t order = 0, res[3] = {0, 0, 0}, compressed = 0;
    std::int64_t count = 0, occupied = 0;
    if (!ogawaUint8(archive_, members, "block_order", order) ||
        !ogawaUint32(archive_, members, "num_blocks", count) ||
        !ogawaVec3i(archive_, members, "block_res", res) ||
        !ogawaUint8(archive_, members, "data_is_compressed", compressed) ||
        !ogawaUint32(archive_, members, "num_occupied_blocks", occupied))
        return kDamaged;
    BlockGrid g;
    const std::int64_t blocks[3] = {res[0], res[1], res[2]};
    if (int r = makeBlockGrid(h, order, blocks, count, occupied, g)) return r;
    const int components = h.components;

    std::uint64_t flagsAt = 0, emptyAt = 0;
    // Both tables hold one entry per block of the grid, occupied or not, while data below holds an
    // element for occupied blocks only.
    if (!singleElement(members, "block_is_allocated_data", kOgawaUint8, g.count, flagsAt) ||
        !singleElement(members, "block_empty_value_data", valueType(h), g.count, emptyAt))
        return kDamaged;
    const OgawaObject* data = findOgawaMember(
        members, compressed ? OgawaKind::CompressedDataset : OgawaKind::Dataset, "data");
    std::int32_t type = -1;
    std::vector<std::uint64_t> elements;
    if (!data || !readOgawaDataset(archive_, *data, type, elements) || type != valueType(h) ||
        static_cast<std::int64_t>(elements.size()) != g.occupied)
        return kDamaged;
    // Bytes of one uncompressed block: with 8 x 8 x 8 voxels, a half vector layer takes 512 * 3 *
    // 2 = 3072.
    const std::size_t blockBytes =
        static_cast<std::size_t>(g.voxels() * components * ogawaTypeSize(scalarType(h.bits)));
    // Every block's extent is checked before any block is read, so a bad one is found even by a
    // check-only call and before the planes are touched. A compressed size can only be held to an
    // upper limit; a plain one must match exactly.
    for (std::uint64_t element : elements) {
        std::uint64_t position = 0, size = 0;
        if (!archive_.dataExtent(element, position, size) ||
            (compressed ? size > storedStreamLimit(blockBytes) : size != blockBytes))
            return kDamaged;
    }
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only

    std::vector<std::int8_t> allocated(static_cast<std::size_t>(g.count));
    // The elements carry no block number, so they can only be matched to the allocated flags by
    // order; the two counts must agree for that.
    if (!archive_.readBytes(flagsAt, static_cast<std::uint64_t>(g.count), allocated.data()) ||
        allocatedBlocks(allocated) != g.occupied)
        return kDamaged;
    std::vector<T> empty(static_cast<std::size_t>(g.count * components));
    OgawaValues emptyValues(archive_, emptyAt, h.bits);
    if (!emptyValues.read(0, g.count * components, empty.data())) return kDamaged;

    const std::int64_t blockValues = g.voxels() * components;
    // These buffers are reused from block to block; stored is resized for each compressed stream,
    // while raw and block keep one block's size.
    std::vector<unsigned char> stored, raw(blockBytes);
    std::vector<T> block(static_cast<std::size_t>(blockValues));
    std::size_t next = 0;
    const float* table = h.bits == 16 ? halfTable() : nullptr;
    // Gives the next occupied block's values in file order, or null when the elements run out or
    // one cannot be read or inflated. The pointer is to the shared block buffer, so its values
    // last only until the next call.
    auto nextBlock = [&]() -> const T* {
        if (next >= elements.size()) return nullptr;
        std::uint64_t position = 0, size = 0;
        if (!archive_.dataExtent(elements[next++], position, size)) return nullptr;
        if (compressed) {
            stored.resize(static_cast<std::size_t>(size));
            if (!archive_.readBytes(position, size, stored.data()) ||
                !inflateExactly(stored.data(), stored.size(), raw.data(), raw.size()))
                return nullptr;
        } else if (!archive_.readBytes(position, size, raw.data())) {
            return nullptr;
        }
        if (table) {
            for (std::int64_t i = 0; i < blockValues; ++i) {
                std::uint16_t bits;
                // raw holds bytes, so each half is copied out rather than read through a cast
                // pointer, which would break the aliasing rules.
                std::memcpy(&bits, raw.data() + 2 * i, 2);
                block[i] = table[bits];
            }
        } else {
            // Without a table T has the stored width, float for 32 bits and double for 64, so
            // blockBytes is exactly the size of block.
            std::memcpy(block.data(), raw.data(), blockBytes);
        }
        return block.data();
    };
    return placeSparseBlocks<T>(h, g, allocated, empty, nextBlock, planes);
}

}  // namespace

// file is replaced only on success; on any failure the new object is destroyed here and file keeps
// what it held. The catalog is not read yet: the caller must call readCatalog before readMapping.
int openOgawaFieldFile(const char* fileName, std::unique_ptr<FieldFile>& file) {
    std::unique_ptr<OgawaFieldFile> ogawa(new (std::nothrow) OgawaFieldFile);
    if (!ogawa) return kOutOfMemory;
    if (int r = ogawa->open(fileName)) return r;
    file = std::move(ogawa);
    return kOk;
}

}  // namespace f3d
