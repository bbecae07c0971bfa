#include "foreign/DefaultMappings.h"

#include <cstring>

#include "foreign/ForeignChannels.h"
#include "foreign/MappingString.h"
#include "loader/FrameLoading.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"

namespace {

constexpr int kSmoke = osk::kGridSmoke;

// Rules 1 to 9 are the names the library's own OpenVDB export writes.
const NameRule kVdbRules[] = {
    {"Temperature_mrl", nullptr, 1},
    {"Smoke_mrl", nullptr, 2},
    {"VelocityX_mrl", nullptr, 4},
    {"VelocityY_mrl", nullptr, 5},
    {"VelocityZ_mrl", nullptr, 6},
    {"ColorR_mrl", nullptr, 7},
    {"ColorG_mrl", nullptr, 8},
    {"ColorB_mrl", nullptr, 9},
    {"Fuel_mrl", nullptr, 10},
    {"density", nullptr, 2},
    {"temperature", nullptr, 1},
    {"fluid_density", nullptr, 1},
    {"surface", nullptr, 1},
    {"vel.x", nullptr, 4},
    {"vel.y", nullptr, 5},
    {"vel.z", nullptr, 6},
    {"vel(x)", nullptr, 4},
    {"vel(y)", nullptr, 5},
    {"vel(z)", nullptr, 6},
    {"V(x)", nullptr, 4},
    {"V(y)", nullptr, 5},
    {"V(z)", nullptr, 6},
    {"color(x)", nullptr, 7},
    {"color(y)", nullptr, 8},
    {"color(z)", nullptr, 9},
    {"Smoke", nullptr, 2},
    {"FireFuel", nullptr, 10},
    {"Temperature", nullptr, 1},
    {"VelocitiesX", nullptr, 4},
    {"VelocitiesY", nullptr, 5},
    {"VelocitiesZ", nullptr, 6},
    {"ColorR", nullptr, 7},
    {"ColorG", nullptr, 8},
    {"ColorB", nullptr, 9},
    {"fuel", nullptr, 10},
    {"velocity_x", nullptr, 4},
    {"velocity_y", nullptr, 5},
    {"velocity_z", nullptr, 6},
    {"particle_count_per_cell", nullptr, 1},
    {"rest.x", nullptr, 7},
    {"rest.y", nullptr, 8},
    {"rest.z", nullptr, 9},
};

// Kept as files in the field spell them: VelocitiesX feeds 6 and VelocitiesZ 4 here, and
// "velocity(Y)", "velocity(Z)" carry capital axis letters.
const NameRule kF3dRules[] = {
    {"density", nullptr, 2},
    {"fuel", nullptr, 10},
    {"temperature", nullptr, 1},
    {"v_mac(x)", "velocity(x)", 4},
    {"v_mac(y)", "velocity(Y)", 5},
    {"v_mac(z)", "velocity(Z)", 6},
    {"Smoke", nullptr, 2},
    {"FireFuel", nullptr, 10},
    {"Temperature", nullptr, 1},
    {"VelocitiesX", nullptr, 6},
    {"VelocitiesY", nullptr, 5},
    {"VelocitiesZ", nullptr, 4},
    {"ColorR", nullptr, 7},
    {"ColorG", nullptr, 8},
    {"ColorB", nullptr, 9},
    {"particle_count_per_cell", nullptr, 1},
    {"fluid_velocity(x)", nullptr, 4},
    {"fluid_velocity(y)", nullptr, 5},
    {"fluid_velocity(z)", nullptr, 6},
    {"Velocity(x)", nullptr, 4},
    {"Velocity(y)", nullptr, 5},
    {"Velocity(z)", nullptr, 6},
    {"Density", nullptr, 2},
    {"TextureCoord(x)", nullptr, 7},
    {"TextureCoord(y)", nullptr, 8},
    {"TextureCoord(z)", nullptr, 9},
};

const NameRule* ruleFor(const NameTable& table, const CharString& name) {
    for (int i = 0; i < table.count; ++i) {
        const NameRule& r = table.rules[i];
        if (name == r.name || (r.alternative && name == r.alternative)) return &r;
    }
    return nullptr;
}

}  // namespace

const NameTable& vdbNameTable() {
    static const NameTable table = {kVdbRules,
                                    static_cast<int>(sizeof kVdbRules / sizeof *kVdbRules)};
    return table;
}

const NameTable& f3dNameTable() {
    static const NameTable table = {kF3dRules,
                                    static_cast<int>(sizeof kF3dRules / sizeof *kF3dRules)};
    return table;
}

void applyNameTable(const NameTable& table, const ChannelList& grids, CharString& out) {
    GridMappingList mappings;
    const CacheIO::AvailableChannels* fallback = nullptr;
    bool smoke = false;
    for (int i = 0; i < grids.Count(); ++i) {
        const CacheIO::AvailableChannels& grid = grids[i];
        if (const NameRule* rule = ruleFor(table, grid.name)) {
            mappings.Add(CacheIO::GridMapping(grid.name, rule->channel));
            smoke = smoke || rule->channel == kSmoke;
        } else if (!fallback && grid.flag == 0) {
            fallback = &grid;
        }
    }
    if (fallback && !smoke) mappings.Add(CacheIO::GridMapping(fallback->name, kSmoke));
    composeMappingString(mappings, out);
}

void defaultMappingString(const char* file, CharString& out) {
    out = "";
    if (!file || !*file) return;
    CharString ext = fileExtension(file);
    const NameTable* table = ext == "vdb"   ? &vdbNameTable()
                             : ext == "f3d" ? &f3dNameTable()
                                            : nullptr;
    if (!table) return;
    ChannelList grids;
    listForeignChannels(file, grids);
    if (grids.Count() > 0) applyNameTable(*table, grids, out);
}

OSK_EXTERN_C OSK_API int oskGenerateDefaultChannelMappings(char* out, int outSize,
                                                           const char* file) {
    try {
        CharString text;
        defaultMappingString(file, text);
        return copyToCaller(out, text, outSize);
    } catch (...) {
        // no exception leaves the library
        copyTextBounded(out, "", outSize);
        return 0;
    }
}
