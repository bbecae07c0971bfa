/*
 * Builds the catalog of an HDF5 file's layers from attributes and finds channels in it by name.
 * readCatalog walks the root's partitions and their child groups in name order, and addLayer
 * stores each header and derives one channel per component from it. Channels refer to their layer
 * by index, so the order of the layers must not change afterwards. Layers with an unusable header
 * stay in the catalog with a status, so one bad layer does not hide the others.
 */
#include "LayerCatalog.h"

#include <cstring>

#include "Attributes.h"
#include "Hdf5Handle.h"
#include "Results.h"

namespace f3d {

namespace {

struct NameList {
    std::vector<std::string> names;
    bool failed = false;
};

herr_t collectHardLink(hid_t, const char* name, const H5L_info_t* info, void* data) {
    auto* list = static_cast<NameList*>(data);
    if (info->type != H5L_TYPE_HARD) return 0;
    // An exception must not pass through HDF5's C code, so it is caught here and kept as a flag;
    // the negative return stops the iteration.
    try {
        list->names.emplace_back(name);
    } catch (...) {
        list->failed = true;
        return -1;
    }
    return 0;
}

// The hard links of `group` in name order.
bool childNames(hid_t group, std::vector<std::string>& names) {
    NameList list;
    hsize_t index = 0;
    herr_t status = H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &index, collectHardLink, &list);
    if (status < 0 || list.failed) return false;
    names = std::move(list.names);
    return true;
}

bool isPartition(hid_t root, const std::string& name) {
    if (name == "field3d_global_metadata" || name == "field3d_group_membership") return false;
    Hdf5Handle group = openChildGroup(root, name.c_str());
    if (!group) return false;
    if (hasAttribute(group.get(), "is_field3d_partition")) return true;
    // Without the marker attribute, a group still counts as a partition if it has a child group
    // named mapping.
    return openChildGroup(group.get(), "mapping").valid();
}

bool readBox(hid_t layer, const char* name, std::int32_t min[3], std::int32_t max[3],
             std::int64_t size[3]) {
    std::int32_t v[6];
    if (!readIntAttribute(layer, name, v, 6)) return false;
    for (int a = 0; a < 3; ++a) {
        min[a] = v[a];
        max[a] = v[a + 3];
        // Both bounds are inclusive, so 0 to 9 gives 10. The 64-bit arithmetic matters: the full
        // int32 range gives 4294967296, which is then rejected, as is the 0 that comes from a
        // maximum one below the minimum. Later divisions by the extents rely on a size of at least
        // 1.
        size[a] = std::int64_t(max[a]) - min[a] + 1;
        if (size[a] < 1 || size[a] > INT32_MAX) return false;
    }
    return true;
}

// Reads the header of one layer group. False when the group is not a layer this plug-in can
// list (not a layer, an unknown class, a component count other than 1 or 3); the header's
// status then tells an import what a mapping of it gives.
bool readLayerHeader(hid_t group, LayerHeader& h) {
    std::string classType, className;
    if (!readStringAttribute(group, "class_type", classType) || classType != "field3d_layer")
        return false;
    if (!readStringAttribute(group, "class_name", className)) return false;
    if (className == "DenseField")
        h.fieldClass = FieldClass::Dense;
    else if (className == "SparseField")
        h.fieldClass = FieldClass::Sparse;
    else if (className == "MACField")
        h.fieldClass = FieldClass::Mac;
    else
        return false;

    std::int32_t components = 0;
    if (!readIntAttribute(group, "components", &components, 1)) return false;
    if (components != 1 && components != 3) return false;
    if (h.fieldClass == FieldClass::Mac && components != 3) return false;
    h.components = components;

    // From here on problems are recorded in the status and the function still returns true, so the
    // layer keeps its place in the catalog. A damaged box overrides an unsupported bit count.
    h.status = kOk;
    std::int32_t bits = 0;
    if (!readIntAttribute(group, "bits_per_component", &bits, 1)) {
        h.status = kDamaged;
    } else if (bits != 16 && bits != 32 && bits != 64) {
        h.status = kUnsupportedLayer;
    } else {
        h.bits = bits;
    }
    if (!readBox(group, "extents", h.extentsMin, h.extentsMax, h.extentsSize) ||
        !readBox(group, "data_window", h.windowMin, h.windowMax, h.windowSize)) {
        h.status = kDamaged;
    } else if (h.windowSize[0] * h.windowSize[1] > kMaxCells ||
               h.cellCount() > kMaxCells) {  // each size is below 2^31: no overflow
        h.status = kDamaged;
    }
    return true;
}

const char* axisSuffix(int component) {
    static const char* const suffixes[3] = {"(x)", "(y)", "(z)"};
    return suffixes[component];
}

bool nameTaken(const Catalog& catalog, const std::string& name) {
    for (const ListedChannel& c : catalog.channels)
        if (c.name == name) return true;
    return false;
}

void listLayer(Catalog& catalog, int layerIndex, bool listed) {
    const LayerHeader& h = catalog.layers[layerIndex];
    bool vector = h.components == 3;
    for (int c = 0; c < h.components; ++c) {
        ListedChannel channel;
        channel.name = vector ? h.layer + axisSuffix(c) : h.layer;
        // The first layer in catalog order keeps the bare name. If partitions a and b both hold
        // density, the channels are called "density" and "b/density".
        if (nameTaken(catalog, channel.name)) channel.name = h.partition + "/" + channel.name;
        channel.layer = layerIndex;
        channel.component = c;
        channel.vector = vector;
        channel.listed = listed;
        catalog.channels.push_back(std::move(channel));
    }
}

// Returns a pointer into catalog.channels, valid only until another channel is added. Listed names
// are tried first, so a qualified reading cannot displace a channel that really has that name.
const ListedChannel* findExact(const Catalog& catalog, const std::string& name) {
    for (const ListedChannel& c : catalog.channels)
        if (c.name == name) return &c;
    // The qualified form of a channel listed by its bare name.
    for (const ListedChannel& c : catalog.channels) {
        const LayerHeader& h = catalog.layers[c.layer];
        std::string bare = c.vector ? h.layer + axisSuffix(c.component) : h.layer;
        // Lets "a/density" find the channel listed as "density" from partition a: the lengths give
        // 1 + 1 + 7 = 9. The length test comes first and keeps the index of the slash within the
        // name.
        if (name.size() == h.partition.size() + 1 + bare.size() &&
            name.compare(0, h.partition.size(), h.partition) == 0 &&
            name[h.partition.size()] == '/' &&
            name.compare(h.partition.size() + 1, std::string::npos, bare) == 0)
            return &c;
    }
    return nullptr;
}

}  // namespace

int readCatalog(hid_t file, Catalog& catalog) {
    catalog = Catalog();
    Hdf5Handle root = groupHandle(H5Gopen2(file, "/", H5P_DEFAULT));
    std::vector<std::string> partitions;
    if (!root || !childNames(root.get(), partitions)) return kDamaged;
    for (const std::string& partitionName : partitions) {
        if (!isPartition(root.get(), partitionName)) continue;
        Hdf5Handle partition = openChildGroup(root.get(), partitionName.c_str());
        std::vector<std::string> layers;
        // One unreadable partition fails the whole catalog, whereas a child that is not a usable
        // layer is only skipped.
        if (!childNames(partition.get(), layers)) return kDamaged;
        for (const std::string& layerName : layers) {
            if (layerName == "mapping") continue;
            Hdf5Handle group = openChildGroup(partition.get(), layerName.c_str());
            if (!group) continue;
            LayerHeader header;
            if (!readLayerHeader(group.get(), header)) continue;
            header.partition = partitionName;
            header.layer = layerName;
            addLayer(catalog, std::move(header), true);
        }
    }
    return kOk;
}

void addLayer(Catalog& catalog, LayerHeader header, bool listed) {
    // The header must be stored before its channels are listed, because listLayer reads it back by
    // index.
    catalog.layers.push_back(std::move(header));
    listLayer(catalog, static_cast<int>(catalog.layers.size() - 1), listed);
}

const ListedChannel* findChannel(const Catalog& catalog, const char* name) {
    if (!name) return nullptr;
    std::string wanted(name);
    if (const ListedChannel* c = findExact(catalog, wanted)) return c;
    std::size_t n = wanted.size();
    // Upper-case axis suffixes are a second attempt, made only after the name as given has failed.
    // "v(X)" has its X moved to x by the fixed distance between the cases and is looked up again
    // as "v(x)".
    if (n >= 3 && wanted[n - 3] == '(' && wanted[n - 1] == ')' &&
        (wanted[n - 2] == 'X' || wanted[n - 2] == 'Y' || wanted[n - 2] == 'Z')) {
        wanted[n - 2] = static_cast<char>(wanted[n - 2] - 'X' + 'x');
        return findExact(catalog, wanted);
    }
    return nullptr;
}

}  // namespace f3d
