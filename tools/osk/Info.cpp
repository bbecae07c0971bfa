// osk info: one line per frame, the long form (-l), or JSON (--json) with an entry for every file
// named, failed ones included. Reads osk frames without decoding; for a foreign frame the long
// form shows which of its grids became which channel.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cachefile/GridChannelEncoder.h"
#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"
#include "tools/osk/Json.h"
#include "tools/osk/SourceGrids.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

// Filled while the command line is parsed and read by runInfo afterwards.
struct InfoOptions {
    std::vector<std::string> files;
    bool longForm = false;
    bool json = false;
    InputOptions input;
};

// A maximum below the minimum means that no range is recorded. Equal bounds count as a range, as
// for a channel with one value throughout.
bool hasRange(const MirelanFrameData& f, int k) {
    return f.rangeMax[k] >= f.rangeMin[k];
}

// The compressed data decides when a channel holds both kinds. The flag tells the caller which
// size it got, and so whether the record's method is worth naming.
std::int64_t particleChannelBytes(MirelanFrameData::PGroup& g, int k, bool& compressed) {
    const MirelanFrameData::PGroup::ChannelRecord& record = g.recordView(k);
    compressed = record.compressed.Count() > 0;
    return compressed ? record.compressed.Count() : record.decoded.Count();
}

// Uses the frame's fields and channel flags but not its grid records, so runInfo can open the file
// with headerOnly for this form.
std::string shortLine(const std::string& path, MirelanFrameData& f) {
    std::ostringstream s;
    s << baseName(path) << "  frame " << f.frameNumber << "  time " << number(frameTimeOf(f))
      << "  " << f.resolution[0] << "x" << f.resolution[1] << "x" << f.resolution[2] << " ";
    std::vector<std::string> names = presentChannelNames(f);
    if (names.empty()) s << " no channels";
    for (const std::string& n : names) s << " " << n;
    if (f.groups.Count() > 0) {
        s << "  groups";
        for (int g = 0; g < f.groups.Count(); ++g)
            s << " " << f.groups[g].name.text() << "(" << f.groups[g].count << ")";
    }
    if (f.channelsMask & osk::kMaskBackupFrame) s << "  backup";
    return s.str();
}

// The grids of a foreign file and the channels they became.
void sourceLines(OpenedFrame& opened, std::ostream& out) {
    out << "  mapping     \"" << opened.mapping << "\"\n";
    out << "  source grids\n";
    for (const SourceGrid& s : sourceGrids(opened)) {
        // snprintf cuts a long grid name or note to fit the buffer instead of writing past it.
        char line[200];
        std::string target =
            s.channel >= 0 ? "-> " + std::to_string(s.channel) + " " + gridChannelName(s.channel)
                           : "";
        std::snprintf(line, sizeof line, "    %-20s %-18s %s", s.grid.c_str(), target.c_str(),
                      s.note.c_str());
        std::string text = line;
        // The column padding leaves blanks at the end when a grid has no target or note. If
        // nothing but blanks were found, npos + 1 wraps to 0 and the whole text is erased, which
        // is still well defined.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    }
}

// Needs a frame opened without headerOnly, because the record forms and sizes come from the
// compressed block. The frame pointer is used unchecked, so the caller must have seen result 0.
void longForm(const std::string& path, OpenedFrame& opened, std::ostream& out) {
    MirelanFrameData& f = *opened.frame;
    std::int64_t cells = f.cellCount();
    out << baseName(path) << "\n";
    out << "  frame       " << f.frameNumber << "\n";
    out << "  time        " << number(frameTimeOf(f)) << " s, step " << number(f.stepTime)
        << " s\n";
    out << "  resolution  " << f.resolution[0] << " x " << f.resolution[1] << " x "
        << f.resolution[2] << " (" << cells << " cells)\n";
    // Twelve floats: three for each of the x, y and z axes, then three for the offset.
    const float* t = f.gridTm;
    out << "  transform   x (" << number(t[0]) << ", " << number(t[1]) << ", " << number(t[2])
        << ")  y (" << number(t[3]) << ", " << number(t[4]) << ", " << number(t[5]) << ")  z ("
        << number(t[6]) << ", " << number(t[7]) << ", " << number(t[8]) << ")  offset ("
        << number(t[9]) << ", " << number(t[10]) << ", " << number(t[11]) << ")\n";
    // std::hex stays set on the stream, so std::dec has to follow or the numbers after it would
    // print in hexadecimal too.
    out << "  mask        0x" << std::hex << f.channelsMask << std::dec
        << ((f.channelsMask & osk::kMaskBackupFrame) ? " (backup frame)" : "") << "\n";
    if (opened.foreign) sourceLines(opened, out);
    std::vector<GridRecordInfo> records = gridRecords(f);
    out << "  grid channels\n";
    bool any = false;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        // If several records name the same channel, the first in the block is the one shown.
        const GridRecordInfo* rec = nullptr;
        for (const GridRecordInfo& r : records)
            if (r.channel == k) {
                rec = &r;
                break;
            }
        // A record is enough to list a channel even when the frame doesn't count it as present, so
        // a mismatch between the two stays visible.
        if (f.hasChannel(k) != 1 && !rec) continue;
        any = true;
        char line[160];
        std::string range = "no range";
        float lo = 0, hi = 0;
        // The stored range is preferred because it needs no values. Otherwise the range is
        // computed over the cells if the channel's values are in memory, and "no range" stays when
        // neither source gives one.
        if (hasRange(f, k))
            range = "[" + number(f.rangeMin[k]) + ", " + number(f.rangeMax[k]) + "]";
        else if (f.channels[k] && finiteRange(f.channels[k], cells, lo, hi))
            range = "[" + number(lo) + ", " + number(hi) + "]";
        std::string form;
        // The first case that holds wins: a record of its own, then values derived from another
        // channel, then values in memory. "no record" is left for a channel reported present with
        // none of these.
        if (rec) {
            // The size is set against 4 bytes per cell: a 500-byte record for 1000 cells is 12.5%.
            // A frame without cells gives 0 instead of dividing by zero.
            double ratio = cells > 0 ? 100.0 * rec->bytes / (static_cast<double>(cells) * 4) : 0;
            char percent[32];
            std::snprintf(percent, sizeof percent, " (%.1f%%)", ratio);
            form = rec->form + ", " + bytesText(rec->bytes) + percent;
        } else if (k == osk::kGridSpeed && !(f.channelsMask & osk::gridChannelBit(k))) {
            // Speed counts as present here although its own mask bit is clear.
            form = "from velocity";
        } else if (k >= osk::kGridRed && k <= osk::kGridBlue &&
                   (f.channelsMask & osk::gridChannelBit(osk::kGridPackedColour))) {
            // Red, green and blue have no records of their own here; the mask bit of the packed
            // colour channel accounts for them.
            form = "from packed colour";
        } else if (f.channels[k]) {
            form = "imported";
        } else {
            form = "no record";
        }
        std::snprintf(line, sizeof line, "    %2d %-14s %-26s %s\n", k, gridChannelName(k).c_str(),
                      range.c_str(), form.c_str());
        out << line;
    }
    if (!any) out << "    none\n";
    out << "  particle groups";
    if (f.groups.Count() == 0) out << "  none";
    out << "\n";
    for (int g = 0; g < f.groups.Count(); ++g) {
        MirelanFrameData::PGroup& group = f.groups[g];
        out << "    " << group.name.text() << ": " << group.count << " particles, kind 0x"
            << std::hex << group.kind << std::dec << "\n";
        for (int k = 0; k < osk::kParticleChannelCount; ++k) {
            // Channels without data are skipped, so the indices printed for a group may have gaps.
            if (!group.channelHasData(k)) continue;
            bool compressed = false;
            std::int64_t n = particleChannelBytes(group, k, compressed);
            char line[160];
            // A method is named only for compressed data; for the rest the column says "decoded"
            // and the size is that of the decoded data.
            std::snprintf(
                line, sizeof line, "      %2d %-10s %-20s %s\n", k, particleChannelName(k).c_str(),
                compressed ? particleMethodName(group.recordView(k).method).c_str() : "decoded",
                bytesText(n).c_str());
            out << line;
        }
    }
    // The box is printed only when there are groups for it to go with.
    if (f.groups.Count() > 0) {
        const auto& b = f.particleBox;
        out << "  particle box (" << number(b[0][0]) << ", " << number(b[0][1]) << ", "
            << number(b[0][2]) << ") to (" << number(b[1][0]) << ", " << number(b[1][1]) << ", "
            << number(b[1][2]) << ")\n";
    }
    out << "  comment     " << (f.comment.length() ? f.comment.text() : "(none)") << "\n";
}

// Appends one object to the array that runInfo has opened. Each begin here needs its matching end
// on every path, or the entries of later files would nest inside this one.
void jsonFrame(const std::string& path, OpenedFrame& opened, Json& j) {
    MirelanFrameData& f = *opened.frame;
    j.beginObject();
    j.field("file", path);
    j.field("frame", f.frameNumber);
    j.field("time", frameTimeOf(f));
    j.field("step", static_cast<double>(f.stepTime));
    j.key("resolution").beginArray();
    for (int n : f.resolution) j.value(n);
    j.endArray();
    j.key("transform").beginArray();
    for (float v : f.gridTm) j.value(static_cast<double>(v));
    j.endArray();
    j.field("mask", static_cast<long long>(f.channelsMask));
    j.field("backup", (f.channelsMask & osk::kMaskBackupFrame) != 0);
    std::vector<GridRecordInfo> records = gridRecords(f);
    j.key("channels").beginArray();
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        // Stricter than the long form: a record alone doesn't list a channel here, but it still
        // appears under "records".
        if (f.hasChannel(k) != 1) continue;
        j.beginObject().field("index", k).field("name", gridChannelName(k));
        // Without a stored range, min and max are left out, so a reader must not count on them.
        // Unlike the long form, this doesn't compute them from values in memory.
        if (hasRange(f, k)) {
            j.field("min", static_cast<double>(f.rangeMin[k]));
            j.field("max", static_cast<double>(f.rangeMax[k]));
        }
        j.endObject();
    }
    j.endArray();
    j.key("records").beginArray();
    // Every record the walk found is written in block order, repeated channels included. One that
    // doesn't fit is told by its form, "cut short".
    for (const GridRecordInfo& r : records)
        j.beginObject()
            .field("channel", r.channel)
            .field("bytes", static_cast<long long>(r.bytes))
            .field("form", r.form)
            .endObject();
    j.endArray();
    j.key("groups").beginArray();
    for (int g = 0; g < f.groups.Count(); ++g) {
        MirelanFrameData::PGroup& group = f.groups[g];
        // The group's object stays open past this statement so that its channel array can go
        // inside; both are closed together after the loop.
        j.beginObject()
            .field("name", group.name.text())
            .field("count", group.count)
            .field("kind", group.kind)
            .field("mask", static_cast<long long>(group.prtChannelsMask));
        j.key("channels").beginArray();
        for (int k = 0; k < osk::kParticleChannelCount; ++k) {
            if (!group.channelHasData(k)) continue;
            bool compressed = false;
            std::int64_t n = particleChannelBytes(group, k, compressed);
            j.beginObject().field("index", k).field("name", particleChannelName(k));
            // The method fields appear only for compressed data, so their absence tells that
            // "bytes" is the size of decoded data.
            if (compressed)
                j.field("method", group.recordView(k).method)
                    .field("methodName", particleMethodName(group.recordView(k).method));
            j.field("bytes", static_cast<long long>(n)).endObject();
        }
        j.endArray().endObject();
    }
    j.endArray();
    j.field("comment", f.comment.text());
    // The mapping and sources keys exist for foreign frames only, so their presence also tells the
    // two kinds of file apart.
    if (opened.foreign) {
        j.field("mapping", opened.mapping);
        j.key("sources").beginArray();
        for (const SourceGrid& s : sourceGrids(opened)) {
            j.beginObject().field("grid", s.grid);
            // A negative channel means the grid has no target, and the key is left out instead of
            // writing the negative number.
            if (s.channel >= 0) j.field("channel", s.channel);
            j.field("imported", s.imported);
            if (!s.note.empty()) j.field("note", s.note);
            j.endObject();
        }
        j.endArray();
    }
    j.endObject();
}

// Goes through the files one by one and carries on after a failure. The status starts from
// frameFilesOf, and a file that reads well leaves it alone, so an earlier pattern without matches
// or a failed file still shows in the result.
int runInfo(const InfoOptions& o) {
    if (o.longForm && o.json) return usage("info", "-l and --json: give one of them");
    std::vector<std::string> files;
    int status = frameFilesOf("info", o.files, o.input, files);
    // Status 2 means the input options cannot work and the reason is already printed. Returning
    // before the JSON begins keeps an empty array from looking like a result; status 1 goes on
    // with the files that were found.
    if (status == 2) return status;
    Json j;
    // Opened before the loop, so the output is an array even when no file was found.
    if (o.json) j.beginArray();
    for (const std::string& path : files) {
        // Only the short form can do with the header and summary; the other two also list the grid
        // records.
        OpenedFrame opened = openFrame(path, !(o.longForm || o.json), o.input);
        if (opened.result != 0) {
            // In JSON the failed file keeps its place in the array, with what went wrong.
            if (o.json) {
                j.beginObject().field("file", path).field("error", opened.reason).endObject();
                status = 1;
            } else {
                status = fail("info", path + ": " + opened.reason);
            }
            // The printers below dereference the frame without a check, so a failed file must not
            // reach them.
            continue;
        }
        if (o.json)
            jsonFrame(path, opened, j);
        else if (o.longForm)
            longForm(path, opened, std::cout);
        else
            std::cout << shortLine(path, *opened.frame) << "\n";
    }
    if (o.json) {
        // The JSON gathers in memory and goes out in one piece after the last file, whereas the
        // other forms print as each file is read.
        j.endArray();
        std::cout << j.text() << "\n";
    }
    return status;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& status) {
    // Shared because the parser writes into these options after this function has returned. The
    // callback's copy of the pointer keeps them alive until then.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Describe frames without decoding them");
    cmd->add_option("files", o->files, "Frame files or frame patterns (smoke_####.osk)")
        ->required();
    cmd->add_flag("-l,--long", o->longForm,
                  "Long form: transform, value ranges, record forms and sizes, particle "
                  "channels with their methods, comment");
    cmd->add_flag("--json", o->json,
                  "JSON for machines (an array with one object per file; a file that cannot be "
                  "read has an \"error\")");
    addInputOptions(cmd, o->input);
    // Runs when the parser has met this subcommand. status is held by reference, so the caller's
    // variable has to outlive the parsing.
    cmd->callback([o, &status] { status = runInfo(*o); });
}

}  // namespace osktool
