/*
 * Opens a child object by name only if it is a hard link and of the expected kind; otherwise the
 * returned handle is empty.
 */
#include "Hdf5Handle.h"

namespace f3d {

namespace {

bool isHardLink(hid_t parent, const char* name) {
    // Tested first because asking for the info of a missing link is an HDF5 error.
    if (H5Lexists(parent, name, H5P_DEFAULT) <= 0) return false;
    H5L_info_t info;
    if (H5Lget_info(parent, name, &info, H5P_DEFAULT) < 0) return false;
    return info.type == H5L_TYPE_HARD;
}

Hdf5Handle openChild(hid_t parent, const char* name, H5I_type_t kind) {
    if (!isHardLink(parent, name)) return Hdf5Handle();
    hid_t id = H5Oopen(parent, name, H5P_DEFAULT);
    if (id < 0) return Hdf5Handle();
    // H5Oopen accepts objects of several kinds, so a dataset found where a group is wanted is
    // closed here.
    if (H5Iget_type(id) != kind) {
        H5Oclose(id);
        return Hdf5Handle();
    }
    return Hdf5Handle(id, H5Oclose);
}

}  // namespace

Hdf5Handle openChildGroup(hid_t parent, const char* name) {
    return openChild(parent, name, H5I_GROUP);
}

Hdf5Handle openChildDataset(hid_t parent, const char* name) {
    return openChild(parent, name, H5I_DATASET);
}

}  // namespace f3d
