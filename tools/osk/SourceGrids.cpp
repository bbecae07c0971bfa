/*
 * Pairs the grids of an opened frame with the channels its mapping string names, and says for each
 * what became of it. Mappings are walked first, then listed grids that none of them named, so the
 * result keeps mapping order with the leftovers last.
 */
#include "tools/osk/SourceGrids.h"

#include <algorithm>

#include "foreign/MappingString.h"
#include "tools/osk/ChannelNames.h"

namespace osktool {

std::vector<SourceGrid> sourceGrids(OpenedFrame& opened) {
    std::vector<SourceGrid> out;
    MirelanFrameData& f = *opened.frame;
    const std::vector<std::string>& grids = opened.grids;
    auto listed = [&](const std::string& name) {
        return std::find(grids.begin(), grids.end(), name) != grids.end();
    };
    GridMappingList records;
    parseMappingString(opened.mapping.c_str(), records);
    std::vector<std::string> taken(osk::kGridChannelCount);
    for (int i = 0; i < records.Count(); ++i) {
        SourceGrid s;
        s.grid = records[i].name.text();
        s.channel = records[i].channel;
        bool inRange = s.channel >= 0 && s.channel < osk::kGridChannelCount;
        // The first failing test supplies the note, and a rejected mapping claims no channel, so a
        // later valid one can still take it.
        if (!listed(s.grid)) {
            s.note = "not in the file";
        } else if (!inRange) {
            s.note = "no such channel";
        } else if (!taken[s.channel].empty()) {
            s.note = "the channel is already taken by " + taken[s.channel];
        } else {
            // The channel is claimed even when the frame lacks it, so a second grid mapped there
            // is reported as a duplicate.
            taken[s.channel] = s.grid;
            s.imported = (f.channelsMask & osk::gridChannelBit(s.channel)) != 0;
            if (!s.imported)
                s.note = s.channel >= osk::kGridVelocityX && s.channel <= osk::kGridVelocityZ
                             ? "left out: velocity needs all three components"
                             : "not imported";
        }
        out.push_back(s);
    }
    for (const std::string& g : grids) {
        // A rejected mapping counts too, so its grid gets no second entry.
        bool mapped = false;
        for (const SourceGrid& s : out) mapped = mapped || s.grid == g;
        if (mapped) continue;
        SourceGrid s;
        s.grid = g;
        s.note = "left out: no mapping names it";
        out.push_back(s);
    }
    return out;
}

}  // namespace osktool
