#include "FrameImport.h"

#include <cstring>
#include <map>
#include <vector>

#include "FieldFile.h"
#include "FieldMapping.h"
#include "LayerCatalog.h"
#include "LayerReaders.h"
#include "Results.h"

namespace f3d {

namespace {

constexpr int kPackedColourChannel = osk::kGridPackedColour;

struct Target {
    const ListedChannel* source;
    int channel;
    float factor;
    float* buffer = nullptr;
};

// Channel buffers owned until they are handed to the frame.
struct Buffers {
    std::vector<Target>& targets;
    bool handedOver = false;
    ~Buffers() {
        if (handedOver) return;
        for (Target& t : targets) {
            delete[] t.buffer;
            t.buffer = nullptr;
        }
    }
};

std::vector<Target> resolveTargets(const Catalog& catalog, const oskplugin::GridMapping* mappings,
                                   int count) {
    std::vector<Target> targets;
    std::uint32_t claimed = 0;
    for (int i = 0; i < count; ++i) {
        const oskplugin::GridMapping& m = mappings[i];
        if (m.channel < 0 || m.channel >= oskplugin::kChannelCount ||
            m.channel == kPackedColourChannel || (claimed >> m.channel & 1u))
            continue;
        const ListedChannel* source = findChannel(catalog, m.name);
        if (!source) continue;
        claimed |= 1u << m.channel;
        targets.push_back({source, m.channel, m.factor});
    }
    return targets;
}

// Checks the mapped layers and places the frame: every layer must be readable and share the
// first one's data window and transform.
int placeFrame(hid_t file, const Catalog& catalog, const std::vector<Target>& targets,
               std::int32_t resolution[3], float gridTm[12]) {
    struct PartitionMapping {
        int status = kOk;
        double matrix[4][4] = {};
    };
    std::map<std::string, PartitionMapping> mappings;
    const LayerHeader* first = nullptr;
    double firstTransform[12];
    for (const Target& t : targets) {
        const LayerHeader& h = catalog.layers[t.source->layer];
        if (h.status != kOk) return h.status;
        auto known = mappings.find(h.partition);
        if (known == mappings.end()) {
            PartitionMapping mapping;
            Hdf5Handle partition = openChildGroup(file, h.partition.c_str());
            mapping.status =
                partition ? readMappingMatrix(partition.get(), mapping.matrix) : kDamaged;
            known = mappings.emplace(h.partition, mapping).first;
        }
        if (known->second.status != kOk) return known->second.status;
        double transform[12];
        if (!placeDataWindow(known->second.matrix, h, transform)) return kDamaged;
        if (!first) {
            first = &h;
            std::memcpy(firstTransform, transform, sizeof transform);
            continue;
        }
        if (std::memcmp(h.windowMin, first->windowMin, sizeof h.windowMin) != 0 ||
            std::memcmp(h.windowMax, first->windowMax, sizeof h.windowMax) != 0 ||
            std::memcmp(transform, firstTransform, sizeof transform) != 0)
            return kLayersDisagree;
    }
    for (int a = 0; a < 3; ++a) resolution[a] = static_cast<std::int32_t>(first->windowSize[a]);
    for (int i = 0; i < 12; ++i) gridTm[i] = static_cast<float>(firstTransform[i]);
    return kOk;
}

Hdf5Handle openLayer(hid_t file, const LayerHeader& h) {
    Hdf5Handle partition = openChildGroup(file, h.partition.c_str());
    if (!partition) return Hdf5Handle();
    return openChildGroup(partition.get(), h.layer.c_str());
}

// Checks the datasets of every mapped layer before anything is allocated for them.
int checkLayers(hid_t file, const Catalog& catalog, const std::vector<Target>& targets) {
    float* const none[3] = {nullptr, nullptr, nullptr};
    std::vector<bool> checked(catalog.layers.size(), false);
    for (const Target& t : targets) {
        if (checked[t.source->layer]) continue;
        checked[t.source->layer] = true;
        const LayerHeader& h = catalog.layers[t.source->layer];
        Hdf5Handle layer = openLayer(file, h);
        if (!layer) return kDamaged;
        if (int r = readLayer(layer.get(), h, none)) return r;
    }
    return kOk;
}

// Reads every mapped layer once into the targets' buffers, then copies components mapped to
// more than one channel and applies the factors.
int readTargets(hid_t file, const Catalog& catalog, std::vector<Target>& targets,
                std::int64_t cells) {
    std::vector<bool> done(targets.size(), false);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (done[i]) continue;
        const int layerIndex = targets[i].source->layer;
        float* planes[3] = {nullptr, nullptr, nullptr};
        for (std::size_t j = i; j < targets.size(); ++j) {
            if (targets[j].source->layer != layerIndex) continue;
            float*& plane = planes[targets[j].source->component];
            if (!plane) {
                plane = targets[j].buffer;
                done[j] = true;
            }
        }
        const LayerHeader& h = catalog.layers[layerIndex];
        Hdf5Handle layer = openLayer(file, h);
        if (!layer) return kDamaged;
        if (int r = readLayer(layer.get(), h, planes)) return r;
        for (std::size_t j = i; j < targets.size(); ++j) {
            if (done[j] || targets[j].source->layer != layerIndex) continue;
            std::memcpy(targets[j].buffer, planes[targets[j].source->component],
                        static_cast<std::size_t>(cells) * sizeof(float));
            done[j] = true;
        }
    }
    for (Target& t : targets) {
        if (t.factor == 1.0f) continue;
        for (std::int64_t c = 0; c < cells; ++c) t.buffer[c] *= t.factor;
    }
    return kOk;
}

}  // namespace

int importFrame(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                const oskplugin::GridMapping* mappings, int count) {
    if (!fileName || !frame || count < 0 || (count > 0 && !mappings)) return kBadArguments;
    Hdf5Handle file;
    if (int r = openFieldFile(fileName, file)) return r;
    Catalog catalog;
    if (int r = readCatalog(file.get(), catalog)) return r;

    std::vector<Target> targets = resolveTargets(catalog, mappings, count);
    if (targets.empty()) return kNoMappedLayer;
    std::int32_t resolution[3];
    float gridTm[12];
    if (int r = placeFrame(file.get(), catalog, targets, resolution, gridTm)) return r;
    const std::int64_t cells = catalog.layers[targets[0].source->layer].cellCount();

    Buffers buffers{targets};
    if (!headerOnly) {
        if (int r = checkLayers(file.get(), catalog, targets)) return r;
        for (Target& t : targets)
            if (!(t.buffer = oskplugin::newChannel(cells))) return kOutOfMemory;
        if (int r = readTargets(file.get(), catalog, targets, cells)) return r;
    }

    oskplugin::FrameFields fields = oskplugin::frameFields(frame);
    std::memcpy(fields.resolution, resolution, sizeof resolution);
    std::memcpy(fields.gridTm, gridTm, sizeof gridTm);
    for (const Target& t : targets) {
        *fields.channelsMask |= 1u << t.channel;
        if (t.buffer) fields.channels[t.channel] = t.buffer;
    }
    buffers.handedOver = true;
    return kOk;
}

}  // namespace f3d
