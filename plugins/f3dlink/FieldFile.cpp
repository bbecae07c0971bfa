/*
 * Chooses the reader for a Field3D file by its first five bytes and supplies the HDF5 one.
 * openFieldFile reads those bytes with plain stdio, closes that stream, then passes the name to
 * the Ogawa opener or opens it again through HDF5. The HDF5 reader keeps the file open for as long
 * as it lives and finds a layer's groups by the names in its header on each call, so a header must
 * come from the same file's catalog.
 */
#include "FieldFile.h"

#include <cstdio>
#include <cstring>

#include "FieldMapping.h"
#include "Hdf5Handle.h"
#include "LayerReaders.h"
#include "OgawaField.h"
#include "Results.h"

namespace f3d {

namespace {

class Hdf5FieldFile : public FieldFile {
public:
    explicit Hdf5FieldFile(Hdf5Handle file) : file_(std::move(file)) {}

    int readCatalog(Catalog& catalog) override { return f3d::readCatalog(file_.get(), catalog); }

    int readMapping(const LayerHeader& layer, double matrix[4][4]) override {
        Hdf5Handle partition = openChildGroup(file_.get(), layer.partition.c_str());
        return partition ? readMappingMatrix(partition.get(), matrix) : kDamaged;
    }

    int readLayer(const LayerHeader& layer, float* const planes[3]) override {
        Hdf5Handle partition = openChildGroup(file_.get(), layer.partition.c_str());
        // A group that no longer opens under its catalogued name counts as damage, not as a
        // missing layer.
        if (!partition) return kDamaged;
        Hdf5Handle group = openChildGroup(partition.get(), layer.layer.c_str());
        if (!group) return kDamaged;
        return f3d::readLayer(group.get(), layer, planes);
    }

private:
    Hdf5Handle file_;
};

}  // namespace

int openFieldFile(const char* fileName, std::unique_ptr<FieldFile>& file) {
    file.reset();
    std::FILE* stream = std::fopen(fileName, "rb");
    if (!stream) return kCannotOpen;
    char magic[5] = {0, 0, 0, 0, 0};
    // A file shorter than five bytes gives a short count and goes on to HDF5, which refuses it.
    std::size_t got = std::fread(magic, 1, sizeof magic, stream);
    std::fclose(stream);
    if (got == sizeof magic && std::memcmp(magic, "Ogawa", sizeof magic) == 0)
        return openOgawaFieldFile(fileName, file);

    Hdf5Handle access = propertyHandle(H5Pcreate(H5P_FILE_ACCESS));
    // Closing the file closes it even if an object of it were still open.
    if (!access || H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG) < 0) return kCannotOpen;
    Hdf5Handle handle = fileHandle(H5Fopen(fileName, H5F_ACC_RDONLY, access.get()));
    if (!handle) return kCannotOpen;
    file.reset(new (std::nothrow) Hdf5FieldFile(std::move(handle)));
    return file ? kOk : kOutOfMemory;
}

}  // namespace f3d
