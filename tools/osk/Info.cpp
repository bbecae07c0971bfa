// osk info: one line per frame, the long form (-l), or JSON (--json). Reads without decoding.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"
#include "tools/osk/Json.h"

namespace osktool {

namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool longForm = false;
    bool json = false;
};

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string bytesText(std::int64_t n) {
    char buf[32];
    if (n < 10 * 1024)
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
    else if (n < 10 * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", n / 1048576.0);
    return buf;
}

bool hasRange(const MirelanFrameData& f, int k) {
    return f.rangeMax[k] >= f.rangeMin[k];
}

std::int64_t particleChannelBytes(MirelanFrameData::PGroup& g, int k, bool& compressed) {
    compressed = g.records[k].compressed.Count() > 0;
    return compressed ? g.records[k].compressed.Count() : g.records[k].decoded.Count();
}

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

void longForm(const std::string& path, MirelanFrameData& f, std::ostream& out) {
    std::int64_t cells = f.cellCount();
    out << baseName(path) << "\n";
    out << "  frame       " << f.frameNumber << "\n";
    out << "  time        " << number(frameTimeOf(f)) << " s, step " << number(f.stepTime)
        << " s\n";
    out << "  resolution  " << f.resolution[0] << " x " << f.resolution[1] << " x "
        << f.resolution[2] << " (" << cells << " cells)\n";
    const float* t = f.gridTm;
    out << "  transform   x (" << number(t[0]) << ", " << number(t[1]) << ", " << number(t[2])
        << ")  y (" << number(t[3]) << ", " << number(t[4]) << ", " << number(t[5]) << ")  z ("
        << number(t[6]) << ", " << number(t[7]) << ", " << number(t[8]) << ")  offset ("
        << number(t[9]) << ", " << number(t[10]) << ", " << number(t[11]) << ")\n";
    out << "  mask        0x" << std::hex << f.channelsMask << std::dec
        << ((f.channelsMask & osk::kMaskBackupFrame) ? " (backup frame)" : "") << "\n";
    std::vector<GridRecordInfo> records = gridRecords(f);
    out << "  grid channels\n";
    bool any = false;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        const GridRecordInfo* rec = nullptr;
        for (const GridRecordInfo& r : records)
            if (r.channel == k) {
                rec = &r;
                break;
            }
        if (f.hasChannel(k) != 1 && !rec) continue;
        any = true;
        char line[160];
        std::string range = hasRange(f, k)
                                ? "[" + number(f.rangeMin[k]) + ", " + number(f.rangeMax[k]) + "]"
                                : "no range";
        std::string form;
        if (rec) {
            double ratio = cells > 0 ? 100.0 * rec->bytes / (static_cast<double>(cells) * 4) : 0;
            char percent[32];
            std::snprintf(percent, sizeof percent, " (%.1f%%)", ratio);
            form = rec->form + ", " + bytesText(rec->bytes) + percent;
        } else if (k == osk::kGridSpeed) {
            form = "from velocity";
        } else if ((k >= osk::kGridRed && k <= osk::kGridBlue) && f.hasChannel(k) == 1) {
            form = "from packed colour";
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
            if (!group.channelHasData(k)) continue;
            bool compressed = false;
            std::int64_t n = particleChannelBytes(group, k, compressed);
            char line[160];
            std::snprintf(
                line, sizeof line, "      %2d %-10s %-20s %s\n", k, particleChannelName(k).c_str(),
                compressed ? particleMethodName(group.records[k].method).c_str() : "decoded",
                bytesText(n).c_str());
            out << line;
        }
    }
    if (f.groups.Count() > 0) {
        const auto& b = f.particleBox;
        out << "  particle box (" << number(b[0][0]) << ", " << number(b[0][1]) << ", "
            << number(b[0][2]) << ") to (" << number(b[1][0]) << ", " << number(b[1][1]) << ", "
            << number(b[1][2]) << ")\n";
    }
    out << "  comment     " << (f.comment.length() ? f.comment.text() : "(none)") << "\n";
}

void jsonFrame(const std::string& path, MirelanFrameData& f, Json& j) {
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
        if (f.hasChannel(k) != 1) continue;
        j.beginObject().field("index", k).field("name", gridChannelName(k));
        if (hasRange(f, k)) {
            j.field("min", static_cast<double>(f.rangeMin[k]));
            j.field("max", static_cast<double>(f.rangeMax[k]));
        }
        j.endObject();
    }
    j.endArray();
    j.key("records").beginArray();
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
            if (compressed)
                j.field("method", group.records[k].method)
                    .field("methodName", particleMethodName(group.records[k].method));
            j.field("bytes", static_cast<long long>(n)).endObject();
        }
        j.endArray().endObject();
    }
    j.endArray();
    j.field("comment", f.comment.text());
    j.endObject();
}

int runInfo(const InfoOptions& o) {
    LogCapture log;
    Json j;
    if (o.json) j.beginArray();
    int status = 0;
    for (const std::string& path : o.files) {
        OpenedFrame opened = openFrame(path, !(o.longForm || o.json), log);
        if (opened.result != 0) {
            status = fail("info", path + ": " + opened.reason);
            continue;
        }
        if (o.json)
            jsonFrame(path, *opened.frame, j);
        else if (o.longForm)
            longForm(path, *opened.frame, std::cout);
        else
            std::cout << shortLine(path, *opened.frame) << "\n";
    }
    if (o.json) {
        j.endArray();
        std::cout << j.text() << "\n";
    }
    return status;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Describe frames without decoding them");
    cmd->add_option("files", o->files, "Frame files")->required();
    cmd->add_flag("-l,--long", o->longForm,
                  "Long form: transform, value ranges, record forms and sizes, particle "
                  "channels with their methods, comment");
    cmd->add_flag("--json", o->json, "JSON for machines (an array with one object per frame)");
    cmd->callback([o, &status] { status = runInfo(*o); });
}

}  // namespace osktool
