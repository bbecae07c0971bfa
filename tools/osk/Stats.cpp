// osk stats FILE... [--channel C]: what a grid channel's values are (range, mean, the box and
// count of its non-zero cells, a histogram, its memory) or what a particle group holds (count,
// each channel's range); without --channel one line per channel and group.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/ChannelSelection.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"
#include "tools/osk/ParticleValues.h"
#include "tools/osk/RecordDecode.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

// An empty channel selects the one-line-per-channel summary, which ignores the bin count.
struct StatsOptions {
    std::vector<std::string> files;
    std::string channel;
    int bins = 10;
    InputOptions input;
};

// The finite and non-zero counts are independent: an infinity or NaN is non-zero but not finite.
// With no finite value, min, max and mean stay 0, and with no non-zero cell the box keeps its
// upper corner below its lower one.
struct GridStats {
    std::int64_t cells = 0, finite = 0, nonZero = 0;
    double min = 0, max = 0, mean = 0;
    int box[2][3] = {{0, 0, 0}, {-1, -1, -1}};  // of the non-zero cells
    std::vector<std::int64_t> histogram;
};

// Works in two passes, because the bin width is known only once the whole range has been seen. The
// values must be laid out with x running fastest, then y, then z, and bins must be at least 1.
GridStats gridStats(const float* v, const int res[3], int bins) {
    GridStats s;
    // Widening the first factor makes the whole product 64-bit, so a large grid does not overflow
    // int.
    s.cells = std::int64_t(res[0]) * res[1] * res[2];
    double sum = 0;
    std::int64_t i = 0;
    for (int z = 0; z < res[2]; ++z)
        for (int y = 0; y < res[1]; ++y)
            for (int x = 0; x < res[0]; ++x, ++i) {
                double value = v[i];
                if (value != 0) {  // NaN counts: it is not background
                    const int at[3] = {x, y, z};
                    for (int a = 0; a < 3; ++a) {
                        // The first non-zero cell sets both corners, whatever the box held before;
                        // the counter is raised only after all three axes are done.
                        if (s.nonZero == 0 || at[a] < s.box[0][a]) s.box[0][a] = at[a];
                        if (s.nonZero == 0 || at[a] > s.box[1][a]) s.box[1][a] = at[a];
                    }
                    ++s.nonZero;
                }
                // Comes after the box update, so non-finite cells widen the box but stay out of
                // the range, the mean and the histogram.
                if (!std::isfinite(value)) continue;
                if (s.finite == 0 || value < s.min) s.min = value;
                if (s.finite == 0 || value > s.max) s.max = value;
                sum += value;
                ++s.finite;
            }
    if (s.finite) s.mean = sum / s.finite;
    s.histogram.assign(bins, 0);
    const double width = (s.max - s.min) / bins;
    for (i = 0; i < s.cells; ++i) {
        double value = v[i];
        if (!std::isfinite(value)) continue;
        // With values from 0 to 10 in 5 bins the width is 2, so 3 falls in bin 1. The maximum 10
        // gives 5, one past the end, and the clamp below puts it in bin 4. When all finite values
        // are equal the width is 0 and they land in bin 0.
        int b = width > 0 ? static_cast<int>((value - s.min) / width) : 0;
        ++s.histogram[std::min(b, bins - 1)];
    }
    return s;
}

// Both corners are inclusive, so a single cell prints the same coordinates twice.
std::string boxText(const int box[2][3]) {
    return "(" + std::to_string(box[0][0]) + ", " + std::to_string(box[0][1]) + ", " +
           std::to_string(box[0][2]) + ") to (" + std::to_string(box[1][0]) + ", " +
           std::to_string(box[1][1]) + ", " + std::to_string(box[1][2]) + ")";
}

std::string percent(std::int64_t part, std::int64_t whole) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
    return buf;
}

// What the file stores for channel k: its record, or where the channel comes from.
std::string storedText(MirelanFrameData& f, int k) {
    // A record of the channel's own wins over the derived sources tested below, and the first
    // match is the one described.
    for (const GridRecordInfo& r : gridRecords(f)) {
        if (r.channel != k) continue;
        std::string text = "record " + bytesText(r.bytes) + " (" + r.form + ")";
        if (r.step > 0) text += ", step " + number(r.step);
        return text;
    }
    if (k >= osk::kGridRed && k <= osk::kGridBlue &&
        (f.channelsMask & osk::gridChannelBit(osk::kGridPackedColour)))
        return "from the packed colour record";
    if (k == osk::kGridSpeed && !(f.channelsMask & osk::gridChannelBit(k)))
        return "computed from the velocity";
    return f.comprDataSzInts <= 1 ? "imported" : "no record";
}

// False when the channel does not decode: `why` then says why.
bool printGrid(MirelanFrameData& f, int k, const StatsOptions& o, LogCapture& log,
               std::string& why) {
    // A failed decode leaves its reason in why for the caller; the channel name is printed either
    // way, so the failure line has a heading.
    const float* v = decodeChannel(f, k, &log, why);
    std::cout << "  " << gridChannelName(k) << "\n";
    if (!v) {
        std::cout << "    does not decode\n";
        return false;
    }
    GridStats s = gridStats(v, f.resolution, o.bins);
    std::cout << "    values     " << s.cells << " cells, min " << number(s.min) << ", max "
              << number(s.max) << ", mean " << number(s.mean);
    if (s.finite < s.cells) std::cout << ", " << (s.cells - s.finite) << " not finite";
    std::cout << "\n    non-zero   " << s.nonZero << " cells (" << percent(s.nonZero, s.cells)
              << ")";
    if (s.nonZero) std::cout << " in the box " << boxText(s.box);
    std::cout << "\n    histogram\n";
    // Dereferencing the result needs at least one bin, which the option's range check guarantees.
    const std::int64_t most = *std::max_element(s.histogram.begin(), s.histogram.end());
    const double width = (s.max - s.min) / o.bins;
    for (int b = 0; b < o.bins; ++b) {
        char line[160];
        // The last bin is closed and ends at the maximum itself, matching the clamp in gridStats
        // and avoiding a rounded edge from min + bins * width.
        std::string range = "[" + number(s.min + b * width) + ", " +
                            number(b + 1 == o.bins ? s.max : s.min + (b + 1) * width) +
                            (b + 1 == o.bins ? "]" : ")");
        // Scales the fullest bin to 40 marks and rounds up, so that a bin with anything in it
        // shows at least one. With most at 1000, a count of 1 gives 1039 / 1000 = 1 and a count of
        // 1000 gives 40999 / 1000 = 40.
        int bar = most > 0 ? static_cast<int>((40 * s.histogram[b] + most - 1) / most) : 0;
        std::snprintf(line, sizeof line, "      %-26s %8lld %s\n", range.c_str(),
                      static_cast<long long>(s.histogram[b]), std::string(bar, '#').c_str());
        std::cout << line;
    }
    std::cout << "    memory     " << bytesText(s.cells * 4) << " decoded, " << storedText(f, k)
              << "\n";
    return true;
}

// False when a channel does not decode: `why` then names the first of them.
bool printGroup(MirelanFrameData::PGroup& g, std::string& why) {
    bool all = true;
    std::cout << "  group " << g.name.text() << "\n    particles  " << g.count << ", kind 0x"
              << std::hex << g.kind << std::dec << "\n";
    std::int64_t stored = 0, decoded = 0;
    for (int k = 0; k < osk::kParticleChannelCount; ++k) {
        if (!g.hasParticleChannel(k)) continue;
        // Before the values are read: reading decodes the channel.
        const std::int64_t compressed = g.recordView(k).compressed.Count();
        // With neither compressed nor decoded values of its own, the channel is labelled as coming
        // from the grid. This too must be settled before the loop below reads anything.
        const bool fromGrid = compressed == 0 && g.recordView(k).decoded.Count() == 0;
        double lo[3], hi[3], sum[3] = {0, 0, 0}, v[3];
        int n = 0;
        std::int64_t counted = 0;
        for (int i = 0; i < g.count; ++i) {
            n = particleComponents(g, i, k, v);
            // Zero components means the value could not be had, and the rest of the channel is
            // given up.
            if (n == 0) break;
            for (int c = 0; c < n; ++c) {
                if (!std::isfinite(v[c])) continue;
                if (counted == 0 || v[c] < lo[c]) lo[c] = v[c];
                if (counted == 0 || v[c] > hi[c]) hi[c] = v[c];
                sum[c] += v[c];
            }
            ++counted;
        }
        char head[64];
        std::snprintf(head, sizeof head, "    %-10s ", particleChannelName(k).c_str());
        std::cout << head;
        // An empty group also counts nothing, but that is no failure: its channel prints just its
        // name.
        if (g.count > 0 && counted == 0) {
            std::cout << "does not decode\n";
            if (all)
                why = "group " + std::string(g.name.text()) + ": " + particleChannelName(k) +
                      (compressed > 0 ? " (" + particleMethodName(g.recordView(k).method) + ")" : "") +
                      " does not decode";
            all = false;
            // Skips the totals as well, so a failed channel adds nothing to the memory line.
            continue;
        }
        static const char* const kAxes[2][3] = {{"x ", "y ", "z "}, {"r ", "g ", "b "}};
        // Axis letters appear only for three-component channels, as r, g, b for the colour and x,
        // y, z for the others.
        for (int c = 0; c < n; ++c)
            std::cout << (c ? "  " : "") << (n == 3 ? kAxes[k == osk::kParticleColour][c] : "")
                      << "[" << number(lo[c]) << ", " << number(hi[c]) << "] mean "
                      << number(sum[c] / counted);
        if (fromGrid) std::cout << "  (from the grid)";
        std::cout << "\n";
        stored += compressed;
        // Read after the values, so it includes what reading them has just decoded, while the
        // compressed count dates from before.
        decoded += g.recordView(k).decoded.Count();
    }
    std::cout << "    memory     " << bytesText(stored) << " stored, " << bytesText(decoded)
              << " decoded\n";
    return all;
}

// One line per channel and per group. False when a channel does not decode: `why` then says
// why for the first of them.
bool printSummary(MirelanFrameData& f, LogCapture& log, std::string& why) {
    bool all = true;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        if (f.hasChannel(k) != 1) continue;
        std::string failed;
        const float* v = decodeChannel(f, k, &log, failed);
        // Must run before all is updated, since all still being true is what marks this failure as
        // the first.
        if (all && !v) why = failed;
        all = all && v;
        char line[200];
        if (!v) {
            std::snprintf(line, sizeof line, "  %-14s does not decode\n",
                          gridChannelName(k).c_str());
        } else {
            // The summary prints no histogram, so one bin is enough.
            GridStats s = gridStats(v, f.resolution, 1);
            std::snprintf(line, sizeof line,
                          "  %-14s min %-11s max %-11s mean %-13s non-zero %lld\n",
                          gridChannelName(k).c_str(), number(s.min).c_str(), number(s.max).c_str(),
                          number(s.mean).c_str(), static_cast<long long>(s.nonZero));
        }
        std::cout << line;
    }
    for (int g = 0; g < f.groups.Count(); ++g)
        std::cout << "  group " << f.groups[g].name.text() << ": " << f.groups[g].count
                  << " particles\n";
    return all;
}

// Files are handled independently: one that fails sets the status and the loop goes on, and a
// later success does not clear it. Only a status of 2 from the file lookup stops the command
// before any file is opened.
int runStats(const StatsOptions& o) {
    std::vector<std::string> files;
    int status = frameFilesOf("stats", o.files, o.input, files);
    if (status == 2) return status;
    LogCapture log;
    for (const std::string& path : files) {
        // Declared inside the loop, so each frame is released before the next is opened.
        OpenedFrame opened;
        Selection s;
        if (!openSelected("stats", path, o.channel, o.input, opened, s)) {
            status = 1;
            continue;
        }
        MirelanFrameData& f = *opened.frame;
        std::cout << path << "  " << f.resolution[0] << " x " << f.resolution[1] << " x "
                  << f.resolution[2] << "\n";
        std::string why;
        bool decoded = true;
        if (o.channel.empty()) {
            decoded = printSummary(f, log, why);
        } else if (s.kind == Selection::particleGroup) {
            decoded = printGroup(*s.group, why);
        } else {
            // A triple covers three consecutive channels starting at the selected one; any other
            // grid selection covers one.
            for (int k = s.channel; k < s.channel + (s.kind == Selection::triple ? 3 : 1); ++k) {
                std::string failed;
                // The call stands first in the condition so that every component is printed even
                // after one has failed, while only the first failure's reason is kept.
                if (!printGrid(f, k, o, log, failed) && decoded) {
                    decoded = false;
                    why = failed;
                }
            }
        }
        if (!decoded) status = fail("stats", path + ": " + why);
    }
    return status;
}

}  // namespace

// The callback runs during parsing, after this function has returned. It therefore holds the
// options by shared pointer, and the caller's status variable must outlive the parse.
void addStatsCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<StatsOptions>();
    CLI::App* cmd = app.add_subcommand(
        "stats",
        "Statistics of a grid channel (range, mean, non-zero box, histogram, memory) or "
        "of a particle group (count, channel ranges); every channel in one line each "
        "without --channel");
    cmd->add_option("files", o->files, "Frame files or frame patterns (smoke_####.osk)")
        ->required();
    cmd->add_option("-c,--channel", o->channel,
                    "A grid channel (as info names it: smoke, vel.x, velocity, colour, or an "
                    "index) or a particle group");
    // The lower limit matters to the statistics code, which divides by the bin count and indexes
    // bins - 1.
    cmd->add_option("--bins", o->bins, "Histogram bins")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    addInputOptions(cmd, o->input);
    cmd->callback([o, &status] { status = runStats(*o); });
}

}  // namespace osktool
