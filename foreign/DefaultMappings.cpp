/*
 * Chooses which grid channel each named channel of an OpenVDB or Field3D file feeds, and writes
 * the choice as a mapping string. The file's extension picks a name table, the file's channels are
 * listed, and each name is looked up first among whole-name rules, then as a vector name with an
 * axis suffix. Two passes over the list follow: the first notes which channels have a regular
 * source, the second adds the mappings and leaves out standbys that are not needed. An
 * unrecognised grid can stand in for smoke when nothing else feeds it. The tables are constant, so
 * calls do not affect each other.
 */
#include "foreign/DefaultMappings.h"

#include <cstring>

#include "foreign/ForeignChannels.h"
#include "foreign/MappingString.h"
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

// Names the common simulation tools write, known to both tables after their own rules. heat and
// flame stand by for temperature and fuel: a file that has those keeps them.
const NameRule kToolRules[] = {
    {"heat", nullptr, 1, true},
    {"flame", nullptr, 10, true},
    {"flames", nullptr, 10, true},
};

// The channels stand in x, y, z order and the base is the name without its axis suffix: "Cd.y" has
// base "Cd" and axis 1, so it feeds 8. Bases are compared byte by byte, which is why "color" and
// "Color" both have entries.
const ComponentRule kToolComponents[] = {
    {"vel", {4, 5, 6}},   {"velocity", {4, 5, 6}},       {"Velocity", {4, 5, 6}}, {"v", {4, 5, 6}},
    {"V", {4, 5, 6}},     {"fluid_velocity", {4, 5, 6}}, {"v_mac", {4, 5, 6}},    {"Cd", {7, 8, 9}},
    {"color", {7, 8, 9}}, {"Color", {7, 8, 9}},          {"colour", {7, 8, 9}},
};

// The vector names only one format's table knows, as its own rules already spell them.
const ComponentRule kVdbComponents[] = {
    {"rest", {7, 8, 9}},
};
// Lets the other suffix spellings through as well: "TextureCoord_y" feeds 8 just as the rule for
// "TextureCoord(y)" does.
const ComponentRule kF3dComponents[] = {
    {"TextureCoord", {7, 8, 9}},
};

// The first matching rule wins, so order matters if a name is ever listed twice. The result points
// into the table itself; null means no rule matched.
const NameRule* ruleFor(const NameRule* rules, int count, const CharString& name) {
    for (int i = 0; i < count; ++i) {
        const NameRule& r = rules[i];
        if (name == r.name || (r.alternative && name == r.alternative)) return &r;
    }
    return nullptr;
}

// The axis (0, 1, 2) of a name ending in ".x", "_x" or "(x)" (any case) after a base of at
// least one character, and the base's length; -1 for other names.
int axisSuffix(const CharString& name, int& baseLength) {
    const char* text = name.text();
    const int n = name.length();
    auto axisOf = [](char c) {
        static const char kAxes[] = "xyzXYZ";
        // strchr also finds the terminating zero of kAxes, so a zero character has to be ruled out
        // first. The remainder folds the capitals onto the small letters: 'Y' is at index 4, and 4
        // % 3 is axis 1.
        const char* letter = c ? std::strchr(kAxes, c) : nullptr;
        return letter ? static_cast<int>(letter - kAxes) % 3 : -1;
    };
    // Four characters are the least that leave a base: "v(x)" has length 4 and baseLength 1.
    // baseLength is set even if the letter turns out to be no axis, so it means something only
    // when the result is not negative.
    if (n >= 4 && text[n - 3] == '(' && text[n - 1] == ')') {
        baseLength = n - 3;
        return axisOf(text[n - 2]);
    }
    if (n >= 3 && (text[n - 2] == '.' || text[n - 2] == '_')) {
        baseLength = n - 2;
        return axisOf(text[n - 1]);
    }
    return -1;
}

int componentChannel(const ComponentRule* rules, int count, const CharString& name) {
    int baseLength = 0;
    const int axis = axisSuffix(name, baseLength);
    if (axis < 0) return -1;
    for (int i = 0; i < count; ++i) {
        const char* base = rules[i].base;
        // Comparing lengths first makes this a match of the whole base, not of a prefix: "vel_Z"
        // has baseLength 3, passes over "v", matches "vel" and gives channel 6 for axis 2.
        if (static_cast<int>(std::strlen(base)) == baseLength &&
            std::memcmp(base, name.text(), static_cast<std::size_t>(baseLength)) == 0)
            return rules[i].channels[axis];
    }
    return -1;
}

// Takes the array by reference, so the count follows the table as rules are added, and passing a
// plain pointer does not compile.
template <class T, int N>
constexpr int countOf(const T (&)[N]) {
    return N;
}

}  // namespace

const NameTable& vdbNameTable() {
    static const NameTable table = {kVdbRules, countOf(kVdbRules), kVdbComponents,
                                    countOf(kVdbComponents)};
    return table;
}

const NameTable& f3dNameTable() {
    static const NameTable table = {kF3dRules, countOf(kF3dRules), kF3dComponents,
                                    countOf(kF3dComponents)};
    return table;
}

// The format's own rules come before the shared ones, so a table can give a name its own meaning:
// "VelocitiesX" is 4 for OpenVDB and 6 for Field3D. Only a whole-name rule can set standby; a
// match by axis suffix counts as a regular source. Returns -1 when nothing matches.
int channelForGrid(const NameTable& table, const CharString& name, bool& standby) {
    standby = false;
    const NameRule* rule = ruleFor(table.rules, table.count, name);
    if (!rule) rule = ruleFor(kToolRules, countOf(kToolRules), name);
    if (rule) {
        standby = rule->standby;
        return rule->channel;
    }
    int channel = componentChannel(table.components, table.componentCount, name);
    if (channel < 0) channel = componentChannel(kToolComponents, countOf(kToolComponents), name);
    return channel;
}

void applyNameTable(const NameTable& table, const ChannelList& grids, CharString& out) {
    // Which channels a rule other than a standby feeds, before any standby is proposed.
    std::uint32_t fed = 0;
    for (int i = 0; i < grids.Count(); ++i) {
        bool standby = false;
        const int channel = channelForGrid(table, grids[i].name, standby);
        // One bit per channel; the tables' channels go up to 10, well within the 32 bits. A file
        // with "temperature" sets bit 1, so "heat" is dropped in the second pass.
        if (channel >= 0 && !standby) fed |= 1u << channel;
    }
    GridMappingList mappings;
    const CacheIO::AvailableChannels* fallback = nullptr;
    bool smoke = false;
    for (int i = 0; i < grids.Count(); ++i) {
        const CacheIO::AvailableChannels& grid = grids[i];
        bool standby = false;
        const int channel = channelForGrid(table, grid.name, standby);
        if (channel >= 0) {
            // fed is not updated in this pass, so standbys do not displace each other: a file with
            // both "flame" and "flames" but no fuel grid gets two mappings to 10.
            if (standby && (fed >> channel & 1u)) continue;  // the file has the real one
            mappings.Add(CacheIO::GridMapping(grid.name, channel));
            smoke = smoke || channel == kSmoke;
        } else if (!fallback && grid.flag == 0) {
            // Only the first unmatched grid whose flag is 0 is remembered; later ones get no
            // mapping.
            fallback = &grid;
        }
    }
    // Decided after the loop, since a later grid may still feed smoke. A file with "mist" and
    // "temperature" maps "mist" to smoke; with a grid already on kSmoke, "mist" is left out.
    if (fallback && !smoke) mappings.Add(CacheIO::GridMapping(fallback->name, kSmoke));
    composeMappingString(mappings, out);
}

void defaultMappingString(const char* file, CharString& out) {
    // Cleared first, so each early return below, and a file that lists no channels, leaves an
    // empty string.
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
        // The text is complete before anything is copied, so an exception while the file is being
        // read cannot leave part of a mapping in the caller's buffer.
        CharString text;
        defaultMappingString(file, text);
        return copyToCaller(out, text, outSize);
    } catch (...) {
        // no exception leaves the library
        copyTextBounded(out, "", outSize);
        return 0;
    }
}
