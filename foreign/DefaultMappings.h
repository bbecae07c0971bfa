// The channel-mapping string proposed for a file from the names of its grids.
#pragma once

#include "foreign/GridMapping.h"
#include "foundations/CharString.h"

// One rule of a name table: a grid called `name` (or `alternative`) feeds `channel`. Names
// compare exactly, byte for byte. A standby rule (heat, flame) proposes its grid only when no
// other rule of the same file feeds its channel.
struct NameRule {
    const char* name;
    const char* alternative;  // null when the rule has one name
    int channel;
    bool standby = false;
};

// The components of a vector grid: `base` followed by an axis suffix, ".x", "_x" or "(x)" with
// the axis letter in either case, feeds channels[axis]. The base compares exactly.
struct ComponentRule {
    const char* base;
    int channels[3];
};

struct NameTable {
    const NameRule* rules;  // tested first, in order
    int count;
    const ComponentRule* components;  // tested when no rule names the grid
    int componentCount;
};

// The tables of the grid names OpenVDB and Field3D files commonly use. After the rules of its
// own, each table knows the names the common simulation tools write (heat, flame, vel, v,
// velocity, Cd, color ...) as rules and component rules shared by both.
const NameTable& vdbNameTable();
const NameTable& f3dNameTable();

// The channel a grid of this name feeds by `table`, or -1; `standby` tells whether the rule
// that named it is a standby rule.
int channelForGrid(const NameTable& table, const CharString& name, bool& standby);

// Sets `out` to the mapping string for `grids`: every grid a rule names, in grid order, with
// the first rule's channel (a standby rule's grid only when no other rule feeds that channel);
// then, when no mapping feeds smoke (channel 2), the first unnamed grid whose flag is clear as
// smoke.
void applyNameTable(const NameTable& table, const ChannelList& grids, CharString& out);

// Sets `out` to the default mapping string of `file`: empty for a null or empty name and for an
// "osk" file; for a foreign file, built from the grid names its plug-in lists.
void defaultMappingString(const char* file, CharString& out);
