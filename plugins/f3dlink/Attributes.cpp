/*
 * Reads string and number attributes of an HDF5 object. Both paths open the attribute by name,
 * check its type class, then its element count, and only then call H5Aread, which takes no buffer
 * length and so depends on those checks.
 */
#include "Attributes.h"

#include <vector>

#include "Hdf5Handle.h"
#include "ObjectHeaderCheck.h"

namespace f3d {

namespace {

constexpr std::size_t kMaxStringBytes = 64 * 1024;

Hdf5Handle openAttribute(hid_t object, const char* name) {
    if (!hasAttribute(object, name)) return Hdf5Handle();
    return attributeHandle(H5Aopen(object, name, H5P_DEFAULT));
}

// Gives -1 on failure, which matches no expected count: readNumbers refuses counts below 1 and the
// string reader wants exactly 1.
hssize_t elementCount(hid_t attribute) {
    Hdf5Handle space = dataspaceHandle(H5Aget_space(attribute));
    if (!space) return -1;
    return H5Sget_simple_extent_npoints(space.get());
}

template <class T>
bool readNumbers(hid_t object, const char* name, T* out, int count, hid_t memoryType,
                 bool acceptFloat) {
    Hdf5Handle attribute = openAttribute(object, name);
    if (!attribute || count <= 0) return false;
    Hdf5Handle type = datatypeHandle(H5Aget_type(attribute.get()));
    if (!type) return false;
    H5T_class_t cls = H5Tget_class(type.get());
    // HDF5 converts integers to doubles during the read; a float attribute is refused for
    // integers, as its fraction would be lost.
    if (cls != H5T_INTEGER && !(acceptFloat && cls == H5T_FLOAT)) return false;
    if (elementCount(attribute.get()) != count) return false;
    return H5Aread(attribute.get(), memoryType, out) >= 0;
}

}  // namespace

bool hasAttribute(hid_t object, const char* name) {
    // H5Aexists is negative on error, so a failed query counts as missing.
    return attributesInRange(object) && H5Aexists(object, name) > 0;
}

bool readStringAttribute(hid_t object, const char* name, std::string& out) {
    out.clear();
    Hdf5Handle attribute = openAttribute(object, name);
    if (!attribute) return false;
    Hdf5Handle type = datatypeHandle(H5Aget_type(attribute.get()));
    if (!type || H5Tget_class(type.get()) != H5T_STRING) return false;
    if (elementCount(attribute.get()) != 1) return false;

    htri_t variable = H5Tis_variable_str(type.get());
    if (variable < 0) return false;
    if (variable > 0) {
        Hdf5Handle memoryType = datatypeHandle(H5Tcopy(H5T_C_S1));
        if (!memoryType || H5Tset_size(memoryType.get(), H5T_VARIABLE) < 0) return false;
        char* text = nullptr;
        // HDF5 allocates the text and stores its pointer here, hence H5free_memory below, even
        // when the text is too long.
        if (H5Aread(attribute.get(), memoryType.get(), &text) < 0) return false;
        bool ok = true;
        if (text) {
            std::size_t n = 0;
            while (n <= kMaxStringBytes && text[n]) ++n;
            // The scan ends at 65537 at most: 65536 bytes pass, a longer text is refused.
            ok = n <= kMaxStringBytes;
            if (ok) out.assign(text, n);
            H5free_memory(text);
        }
        return ok;
    }

    std::size_t size = H5Tget_size(type.get());
    if (size == 0 || size > kMaxStringBytes) return false;
    // Read with the stored type itself: the raw bytes, without the conversion that would cut
    // the last character of a string stored without room for its terminator.
    std::vector<char> bytes(size + 1, '\0');
    // The spare zero byte ends a full string: with size 4, "abcd" fills bytes 0 to 3 and assign
    // stops at byte 4.
    if (H5Aread(attribute.get(), type.get(), bytes.data()) < 0) return false;
    out.assign(bytes.data());
    return true;
}

bool readIntAttribute(hid_t object, const char* name, std::int32_t* out, int count) {
    return readNumbers(object, name, out, count, H5T_NATIVE_INT32, false);
}

bool readDoubleAttribute(hid_t object, const char* name, double* out, int count) {
    return readNumbers(object, name, out, count, H5T_NATIVE_DOUBLE, true);
}

}  // namespace f3d
