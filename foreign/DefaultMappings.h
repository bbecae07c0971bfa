// The channel-mapping string proposed for a file from the names of its grids.
#pragma once

#include "foreign/GridMapping.h"
#include "foundations/CharString.h"

// One rule of a name table: a grid called `name` (or `alternative`) feeds `channel`. Names
// compare exactly, byte for byte.
struct NameRule {
    const char* name;
    const char* alternative;  // null when the rule has one name
    int channel;
};

struct NameTable {
    const NameRule* rules;
    int count;
};

// The tables of the grid names OpenVDB and Field3D files commonly use.
const NameTable& vdbNameTable();
const NameTable& f3dNameTable();

// Sets `out` to the mapping string for `grids`: every grid a rule names, in grid order, with
// the first rule's channel; then, when no mapping feeds smoke (channel 2), the first unnamed
// grid whose flag is clear as smoke.
void applyNameTable(const NameTable& table, const ChannelList& grids, CharString& out);

// Sets `out` to the default mapping string of `file`: empty for a null or empty name and for an
// "osk" file; for a foreign file, built from the grid names its plug-in lists.
void defaultMappingString(const char* file, CharString& out);
