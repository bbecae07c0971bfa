// The line of a frame's comment that keeps what an OpenVDB import knew about each grid and a
// frame channel cannot hold: its class and background. ExportFrame writes the grids back with
// them, so a level set or a fog volume with a background of its own survives a round trip
// through the osk format (which stores the comment).
//
//   vdblink grids: 1=level_set/0.15 2=fog_volume/0
//
// One entry per channel whose grid is not what ExportFrame assumes without a note (a fog volume
// for smoke, a grid of no class for the others, over a background of 0): the channel, the class
// (unknown, fog_volume, level_set) and the background, written as the shortest text that reads
// back to the same float, whatever the locale.
#pragma once

#include <string>
#include <vector>

namespace vdblink {

enum class GridClass { Unknown, FogVolume, LevelSet };

struct GridNote {
    int channel;
    GridClass gridClass;
    float background;
};

// The comment line for `notes` (no line end).
std::string formatGridNotes(const std::vector<GridNote>& notes);

// `comment` with its notes line (if any) replaced by the one for `notes`, as its last line; with
// no notes, the comment without such a line.
std::string withGridNotes(const std::string& comment, const std::vector<GridNote>& notes);

// The notes of the first such line of `comment` (any of its lines); entries that do not read
// are passed over.
std::vector<GridNote> parseGridNotes(const char* comment);

}  // namespace vdblink
