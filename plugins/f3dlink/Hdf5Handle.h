// Hdf5Handle: one HDF5 identifier owned by a scope.
//
// Every identifier the plug-in opens is held by one of these, so each path out of a reader
// (including a failed check half-way through a layer) closes what it opened.
#pragma once

#include <hdf5.h>

namespace f3d {

class Hdf5Handle {
public:
    using Closer = herr_t (*)(hid_t);

    Hdf5Handle() = default;
    Hdf5Handle(hid_t id, Closer closer) : id_(id), closer_(closer) {}
    ~Hdf5Handle() { reset(); }

    Hdf5Handle(const Hdf5Handle&) = delete;
    Hdf5Handle& operator=(const Hdf5Handle&) = delete;
    Hdf5Handle(Hdf5Handle&& other) noexcept : id_(other.id_), closer_(other.closer_) {
        other.id_ = H5I_INVALID_HID;
    }
    Hdf5Handle& operator=(Hdf5Handle&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = other.id_;
            closer_ = other.closer_;
            other.id_ = H5I_INVALID_HID;
        }
        return *this;
    }

    void reset() {
        if (id_ >= 0 && closer_) closer_(id_);
        id_ = H5I_INVALID_HID;
    }

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    explicit operator bool() const { return valid(); }

private:
    hid_t id_ = H5I_INVALID_HID;
    Closer closer_ = nullptr;
};

inline Hdf5Handle groupHandle(hid_t id) {
    return Hdf5Handle(id, H5Gclose);
}
inline Hdf5Handle datasetHandle(hid_t id) {
    return Hdf5Handle(id, H5Dclose);
}
inline Hdf5Handle attributeHandle(hid_t id) {
    return Hdf5Handle(id, H5Aclose);
}
inline Hdf5Handle dataspaceHandle(hid_t id) {
    return Hdf5Handle(id, H5Sclose);
}
inline Hdf5Handle datatypeHandle(hid_t id) {
    return Hdf5Handle(id, H5Tclose);
}
inline Hdf5Handle propertyHandle(hid_t id) {
    return Hdf5Handle(id, H5Pclose);
}
inline Hdf5Handle fileHandle(hid_t id) {
    return Hdf5Handle(id, H5Fclose);
}

// Opens the group or dataset `name` below `parent` when `name` is a hard link there: soft and
// external links are not followed, so a file can never make the reader open another file.
Hdf5Handle openChildGroup(hid_t parent, const char* name);
Hdf5Handle openChildDataset(hid_t parent, const char* name);

}  // namespace f3d
