/*
 * Turns the layers named by channel mappings into one frame, in stages that put each possible
 * failure before the first write to the frame. importFrame resolves mappings to targets, picks the
 * reference layer whose cells become the frame's, places the mapped layers in world space and
 * then, unless only the header is wanted, checks, allocates and reads. Targets point into the
 * catalog, so it must stay unchanged while they are in use. Layers that match the reference's
 * window and placement are read straight into the channel buffers; others are read whole into
 * temporary planes and resampled.
 */
#include "FrameImport.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "FieldFile.h"
#include "FieldMapping.h"
#include "LayerCatalog.h"
#include "Resample.h"
#include "Results.h"

namespace f3d {

namespace {

constexpr int kPackedColourChannel = osk::kGridPackedColour;
constexpr int kSmokeChannel = osk::kGridSmoke;

// One accepted mapping. source points into the catalog's channel vector, so adding a layer there
// could leave it dangling; buffer stays null in a header-only import.
struct Target {
    const ListedChannel* source;
    int channel;
    float factor;
    float* buffer = nullptr;
};

// Channel buffers owned until they are handed to the frame.
struct Buffers {
    // Held by reference, so the guard also sees buffers assigned after it was made. It must be
    // destroyed before the vector, which declaring it later ensures.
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

// Where a mapped layer lies: its data window's cells placed in world space, and whether it
// must be resampled onto the reference layer's cells.
struct Placement {
    double transform[12];
    // Stays false for the reference itself, which is not compared with anything.
    bool resample = false;
};

std::vector<Target> resolveTargets(const Catalog& catalog, const oskplugin::GridMapping* mappings,
                                   int count) {
    std::vector<Target> targets;
    std::uint32_t claimed = 0;
    for (int i = 0; i < count; ++i) {
        const oskplugin::GridMapping& m = mappings[i];
        // The range test has to come before the shift, because shifting by a negative or too large
        // count is undefined.
        if (m.channel < 0 || m.channel >= oskplugin::kChannelCount ||
            m.channel == kPackedColourChannel || (claimed >> m.channel & 1u))
            continue;
        const ListedChannel* source = findChannel(catalog, m.name);
        if (!source) continue;
        // A channel is claimed only once its name is found: if channel 3 is mapped first to a
        // missing layer and then to an existing one, the second mapping fills it.
        claimed |= 1u << m.channel;
        targets.push_back({source, m.channel, m.factor});
    }
    return targets;
}

// The layer whose cells become the frame's: the one smoke comes from, else the first mapped.
int referenceLayer(const std::vector<Target>& targets) {
    for (const Target& t : targets)
        if (t.channel == kSmokeChannel) return t.source->layer;
    // Needs at least one target; importFrame returns kNoMappedLayer for an empty list before
    // calling this.
    return targets.front().source->layer;
}

// Places every mapped layer; a layer of another data window or placement than the reference
// is marked for resampling. Every layer must be readable, and no layer may have more cells than
// a frame may hold (a resampled one is read whole before it is resampled).
int placeLayers(FieldFile& file, const Catalog& catalog, const std::vector<Target>& targets,
                int reference, std::map<int, Placement>& placements) {
    // Layers of one partition share its mapping, so it is read once per partition and looked up by
    // name for the rest.
    struct PartitionMapping {
        int status = kOk;
        double matrix[4][4] = {};
    };
    std::map<std::string, PartitionMapping> mappings;
    const std::int64_t limit = oskplugin::maxCellsPerFrame();
    for (int pass = 0; pass < 2; ++pass) {  // the reference first
        for (const Target& t : targets) {
            const int index = t.source->layer;
            // Pass 0 lets only the reference through and pass 1 only the others, because the
            // comparison below needs the reference's placement. A layer with several mapped
            // components is placed at its first target and skipped at the rest.
            if ((index == reference) != (pass == 0) || placements.count(index)) continue;
            const LayerHeader& h = catalog.layers[index];
            // The catalog also holds layers with a bad status; they fail an import only when a
            // mapping names them. This comes before the sizes are used, since those may not have
            // been read.
            if (h.status != kOk) return h.status;
            if (h.cellCount() > limit) return kBeyondCellLimit;
            auto known = mappings.find(h.partition);
            if (known == mappings.end()) {
                PartitionMapping mapping;
                mapping.status = file.readMapping(h, mapping.matrix);
                known = mappings.emplace(h.partition, mapping).first;
            }
            if (known->second.status != kOk) return known->second.status;
            const PartitionMapping& m = known->second;
            Placement p;
            if (!placeDataWindow(m.matrix, h, p.transform)) return kDamaged;
            if (index != reference) {
                const LayerHeader& r = catalog.layers[reference];
                // The transforms are compared byte by byte, so a difference in the last bit of one
                // double is enough to resample. Only an exact match lets voxels be taken over cell
                // for cell.
                p.resample = std::memcmp(h.windowMin, r.windowMin, sizeof h.windowMin) != 0 ||
                             std::memcmp(h.windowMax, r.windowMax, sizeof h.windowMax) != 0 ||
                             std::memcmp(p.transform, placements[reference].transform,
                                         sizeof p.transform) != 0;
            }
            placements[index] = p;
        }
    }
    return kOk;
}

// Checks the datasets of every mapped layer before anything is allocated for them.
int checkLayers(FieldFile& file, const Catalog& catalog, const std::vector<Target>& targets) {
    float* const none[3] = {nullptr, nullptr, nullptr};
    // Marks layers by catalog index, so the three components of one vector layer cost a single
    // check.
    std::vector<bool> checked(catalog.layers.size(), false);
    for (const Target& t : targets) {
        if (checked[t.source->layer]) continue;
        checked[t.source->layer] = true;
        if (int r = file.readLayer(catalog.layers[t.source->layer], none)) return r;
    }
    return kOk;
}

std::string layerName(const LayerHeader& h) {
    return h.partition + "/" + h.layer;
}

// Reads a layer of another placement whole, then resamples each mapped component onto the
// reference's cells.
int readResampled(FieldFile& file, const char* fileName, const Catalog& catalog, int index,
                  int reference, const std::map<int, Placement>& placements,
                  std::vector<Target>& targets) {
    const LayerHeader& h = catalog.layers[index];
    const LayerHeader& r = catalog.layers[reference];
    const std::int64_t cells = h.cellCount();
    std::unique_ptr<float[]> planes[3];
    float* raw[3] = {nullptr, nullptr, nullptr};
    for (const Target& t : targets) {
        // Two channels mapped to the same component share one temporary plane, and a component no
        // target uses keeps a null plane, which readLayer leaves out.
        if (t.source->layer != index || raw[t.source->component]) continue;
        planes[t.source->component].reset(new (std::nothrow) float[cells]);
        if (!(raw[t.source->component] = planes[t.source->component].get())) return kOutOfMemory;
    }
    if (int result = file.readLayer(h, raw)) return result;
    for (Target& t : targets) {
        if (t.source->layer != index) continue;
        // The source plane has this layer's size, but t.buffer has the reference's. Targets that
        // share a component are each resampled, so no copying is needed afterwards.
        if (!resampleTrilinear(raw[t.source->component], h.windowSize,
                               placements.at(index).transform, t.buffer, r.windowSize,
                               placements.at(reference).transform))
            return kLayersDisagree;
    }
    oskplugin::logLine(
        "f3dlink: \"%s\": layer \"%s\" has another data window or placement than \"%s\"; "
        "resampled onto it (trilinear)\n",
        fileName, layerName(h).c_str(), layerName(r).c_str());
    return kOk;
}

// Reads every mapped layer once into the targets' buffers (resampled when it lies otherwise),
// then copies components mapped to more than one channel and applies the factors.
int readTargets(FieldFile& file, const char* fileName, const Catalog& catalog, int reference,
                const std::map<int, Placement>& placements, std::vector<Target>& targets,
                std::int64_t cells) {
    // Handling a layer finishes all its targets, so an unfinished target i is the first of its
    // layer and the inner loops can start at i.
    std::vector<bool> done(targets.size(), false);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (done[i]) continue;
        const int layerIndex = targets[i].source->layer;
        if (placements.at(layerIndex).resample) {
            if (int r = readResampled(file, fileName, catalog, layerIndex, reference, placements,
                                      targets))
                return r;
            for (std::size_t j = i; j < targets.size(); ++j)
                if (targets[j].source->layer == layerIndex) done[j] = true;
            continue;
        }
        float* planes[3] = {nullptr, nullptr, nullptr};
        for (std::size_t j = i; j < targets.size(); ++j) {
            if (targets[j].source->layer != layerIndex) continue;
            // The first target of each component lends its own buffer as the read destination.
            // With components x, y, x mapped from one layer, the first two are read directly and
            // the third is copied from the first.
            float*& plane = planes[targets[j].source->component];
            if (!plane) {
                plane = targets[j].buffer;
                done[j] = true;
            }
        }
        if (int r = file.readLayer(catalog.layers[layerIndex], planes)) return r;
        for (std::size_t j = i; j < targets.size(); ++j) {
            if (done[j] || targets[j].source->layer != layerIndex) continue;
            std::memcpy(targets[j].buffer, planes[targets[j].source->component],
                        static_cast<std::size_t>(cells) * sizeof(float));
            done[j] = true;
        }
    }
    // Scaling waits until the copies are made. Otherwise a component mapped with factors 2 and 3
    // would reach the second channel multiplied by 6.
    for (Target& t : targets) {
        if (t.factor == 1.0f) continue;
        for (std::int64_t c = 0; c < cells; ++c) t.buffer[c] *= t.factor;
    }
    return kOk;
}

}  // namespace

int importFrame(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                const oskplugin::GridMapping* mappings, int count) {
    // A null mappings pointer is accepted with count 0; such a call ends in kNoMappedLayer once
    // the catalog has been read.
    if (!fileName || !frame || count < 0 || (count > 0 && !mappings)) return kBadArguments;
    std::unique_ptr<FieldFile> file;
    if (int r = openFieldFile(fileName, file)) return r;
    Catalog catalog;
    if (int r = file->readCatalog(catalog)) return r;

    std::vector<Target> targets = resolveTargets(catalog, mappings, count);
    if (targets.empty()) return kNoMappedLayer;
    const int reference = referenceLayer(targets);
    std::map<int, Placement> placements;
    if (int r = placeLayers(*file, catalog, targets, reference, placements)) return r;
    const LayerHeader& placed = catalog.layers[reference];
    const std::int64_t cells = placed.cellCount();

    // From here each early return frees whatever buffers were already allocated.
    Buffers buffers{targets};
    if (!headerOnly) {
        if (int r = checkLayers(*file, catalog, targets)) return r;
        for (Target& t : targets)
            if (!(t.buffer = oskplugin::newChannel(cells))) return kOutOfMemory;
        if (int r = readTargets(*file, fileName, catalog, reference, placements, targets, cells))
            return r;
    }

    // No error is returned past this point, so a failed import leaves the frame's fields as they
    // were.
    oskplugin::FrameFields fields = oskplugin::frameFields(frame);
    for (int a = 0; a < 3; ++a)
        fields.resolution[a] = static_cast<std::int32_t>(placed.windowSize[a]);
    // The values are narrowed to float only now, after comparison and resampling have used the
    // doubles.
    for (int i = 0; i < 12; ++i)
        fields.gridTm[i] = static_cast<float>(placements[reference].transform[i]);
    // The mask bit is set in a header-only import too, while a channel pointer is written only
    // where a buffer exists.
    for (const Target& t : targets) {
        *fields.channelsMask |= 1u << t.channel;
        if (t.buffer) fields.channels[t.channel] = t.buffer;
    }
    // The frame now holds the pointers; without this the guard's destructor would free them under
    // it.
    buffers.handedOver = true;
    return kOk;
}

}  // namespace f3d
