#include "FieldFile.h"

#include <cstdio>
#include <cstring>

#include "Results.h"

namespace f3d {

int openFieldFile(const char* fileName, Hdf5Handle& file) {
    file.reset();
    std::FILE* stream = std::fopen(fileName, "rb");
    if (!stream) return kCannotOpen;
    char magic[5] = {0, 0, 0, 0, 0};
    std::size_t got = std::fread(magic, 1, sizeof magic, stream);
    std::fclose(stream);
    if (got == sizeof magic && std::memcmp(magic, "Ogawa", sizeof magic) == 0)
        return kOgawaContainer;

    Hdf5Handle access = propertyHandle(H5Pcreate(H5P_FILE_ACCESS));
    // Closing the file closes it even if an object of it were still open.
    if (!access || H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG) < 0) return kCannotOpen;
    file = fileHandle(H5Fopen(fileName, H5F_ACC_RDONLY, access.get()));
    return file ? kOk : kCannotOpen;
}

}  // namespace f3d
