/*
 * Resolves the text of a channel argument against what one frame holds, and words the list of
 * valid choices when nothing matches. openSelected reads the frame, hands it to selectChannel and
 * prints one failure line for whichever step went wrong. selectChannel tries group names, then
 * triples, then single channels, and calls offeredNames for its error text.
 */
#include "tools/osk/ChannelSelection.h"

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"

namespace osktool {

namespace {

bool hasTriple(MirelanFrameData& f, int first) {
    return f.hasChannel(first) == 1 && f.hasChannel(first + 1) == 1 && f.hasChannel(first + 2) == 1;
}

}  // namespace

std::string offeredNames(MirelanFrameData& f) {
    std::string out;
    auto add = [&](const std::string& name) { out += (out.empty() ? "" : ", ") + name; };
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        if (f.hasChannel(k) != 1) continue;
        const ChannelTriple* triple = nullptr;
        for (const ChannelTriple& t : kChannelTriples)
            if (k >= t.first && k < t.first + 3 && hasTriple(f, t.first)) triple = &t;
        // A complete triple is printed once, at its first channel, and the other two add nothing.
        // With only two of the three present hasTriple fails, and each is listed under its own
        // name.
        if (!triple) {
            add(gridChannelName(k));
        } else if (k == triple->first) {
            std::string parts;
            for (int c = k; c < k + 3; ++c) parts += (c == k ? "" : ", ") + gridChannelName(c);
            if (k == osk::kGridRed &&
                (f.channelsMask & osk::gridChannelBit(osk::kGridPackedColour)))
                parts += ", packed.colour";
            add(std::string(triple->name) + " (" + parts + ")");
        }
    }
    if (out.empty()) out = "no grid channels";
    if (f.groups.Count() > 0) {
        out += "; groups";
        for (int g = 0; g < f.groups.Count(); ++g)
            out += std::string(g ? ", " : " ") + f.groups[g].name.text();
    }
    return out;
}

bool selectChannel(MirelanFrameData& f, const std::string& text, Selection& out,
                   std::string& error) {
    out = Selection();
    out.name = text;
    // A group that shares a channel's name hides that channel. out.group points into the frame, so
    // the frame must outlive the selection.
    for (int g = 0; g < f.groups.Count(); ++g) {
        if (text != f.groups[g].name.text()) continue;
        out.kind = Selection::particleGroup;
        out.group = &f.groups[g];
        return true;
    }
    // The packed record is drawn, counted and dumped as the colour it holds.
    std::string name = gridChannelOf(text) == osk::kGridPackedColour ? "colour" : text;
    for (const ChannelTriple& t : kChannelTriples) {
        if (name != t.name || !hasTriple(f, t.first)) continue;
        out.kind = Selection::triple;
        out.channel = t.first;
        out.name = t.name;
        return true;
    }
    // A number reaches this point even for a member of a triple, so an index selects one component
    // where the triple's name selects all three.
    int k = gridChannelOf(name);
    if (k >= 0 && f.hasChannel(k) == 1) {
        out.kind = Selection::gridChannel;
        out.channel = k;
        out.name = gridChannelName(k);
        return true;
    }
    error =
        "no grid channel or particle group named " + text + "; this frame has " + offeredNames(f);
    return false;
}

bool openSelected(const char* command, const std::string& path, const std::string& text,
                  const InputOptions& input, OpenedFrame& opened, Selection& out) {
    opened = openFrame(path, false, input);
    // The open failure seeds the message, and selectChannel overwrites it when nothing matches.
    // Empty text skips the search and leaves `out` as the caller passed it.
    std::string error = opened.reason;
    if (opened.result == 0 && (text.empty() || selectChannel(*opened.frame, text, out, error)))
        return true;
    fail(command, path + ": " + error);
    return false;
}

}  // namespace osktool
