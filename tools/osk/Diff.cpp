// osk diff A B: how far two frames' values lie apart, channel by channel (largest and mean
// absolute difference, against the quantisation step of each side's record) and group by
// group, for checking a lossy conversion. A and B may be frame patterns: frames are paired by
// number. Exit status 0 when every channel agrees within one step of the coarser side, 1 when
// one does not or the frames hold different channels, groups or resolutions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "naming/FramePattern.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"
#include "tools/osk/ParticleValues.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

struct DiffOptions {
    std::string a, b;
    InputOptions input;
};

// `mean` is taken over the `compared` cells, those where neither side is NaN. A cell that is NaN
// on one side goes into `mismatchedNaN`; one that is NaN on both counts nowhere.
struct Difference {
    double max = 0, mean = 0;
    std::int64_t compared = 0, mismatchedNaN = 0;
};

// Walks both arrays once; each must hold n values. For a = {1, 2, NaN} and b = {1, 2.5, 3} it
// gives max 0.5, mean 0.5 / 2 = 0.25, compared 2 and mismatchedNaN 1.
Difference differenceOf(const float* a, const float* b, std::int64_t n) {
    Difference d;
    double sum = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            d.mismatchedNaN += std::isnan(a[i]) != std::isnan(b[i]);
            continue;
        }
        // Widened before the subtraction, so the difference is not rounded to float.
        double e = std::fabs(double(a[i]) - double(b[i]));
        d.max = std::max(d.max, e);
        sum += e;
        ++d.compared;
    }
    // With no cell compared the mean stays 0 instead of dividing by zero.
    if (d.compared) d.mean = sum / d.compared;
    return d;
}

// The quantisation step of the values of channel k as the frame stores them: that of its
// record, 1/255 for colour from the packed record, 0 for raw, imported or computed values.
double stepOf(MirelanFrameData& f, int k) {
    // A channel's own record comes before the packed colour, so 1/255 is used only for a red,
    // green or blue without one. The first record found decides, as it does in osk check.
    for (const GridRecordInfo& r : gridRecords(f))
        if (r.channel == k) return r.step;
    if (k >= osk::kGridRed && k <= osk::kGridBlue &&
        (f.channelsMask & osk::gridChannelBit(osk::kGridPackedColour)))
        return 1.0 / 255;
    return 0;
}

// A channel the frame stores or imports (not one it computes from others).
bool storedChannel(MirelanFrameData& f, int k) {
    if (f.hasChannel(k) != 1) return false;
    // Speed can be computed by the frame, so hasChannel alone does not show that it is stored; its
    // mask bit does.
    return k != osk::kGridSpeed || (f.channelsMask & osk::gridChannelBit(osk::kGridSpeed));
}

std::string row(const std::string& name, const std::string& a, const std::string& b,
                const std::string& c, const std::string& d, const std::string& verdict) {
    char line[200];
    // The widths are minimums: a longer name pushes the later columns to the right. snprintf cuts
    // the line at the buffer's size, so a very long name loses its end instead of overrunning.
    std::snprintf(line, sizeof line, "  %-16s %-12s %-12s %-12s %-12s %s", name.c_str(), a.c_str(),
                  b.c_str(), c.c_str(), d.c_str(), verdict.c_str());
    std::string text = line;
    // Empty columns leave padding at the end of the line, which is cut off here.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
}

// Prints the comparison; true when the frames agree.
bool compareFrames(MirelanFrameData& a, MirelanFrameData& b) {
    // Once false it stays false, and the comparison goes on, so one run shows every channel and
    // group that differs. Only unequal resolutions end it early.
    bool agree = true;
    // Has to come first: the loops below index the buffers of both frames with a's cell count,
    // which would run past the smaller one if the sizes differed.
    for (int i = 0; i < 3; ++i)
        if (a.resolution[i] != b.resolution[i]) {
            std::cout << "  resolutions differ: " << a.resolution[0] << " x " << a.resolution[1]
                      << " x " << a.resolution[2] << " and " << b.resolution[0] << " x "
                      << b.resolution[1] << " x " << b.resolution[2] << "\n";
            return false;
        }
    std::cout << row("channel", "max |a-b|", "mean |a-b|", "step a", "step b", "");
    const std::int64_t n = a.cellCount();
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        const bool inA = storedChannel(a, k), inB = storedChannel(b, k);
        if (!inA && !inB) continue;
        if (inA != inB) {
            std::cout << row(gridChannelName(k), "", "", "", "", inA ? "only in a" : "only in b");
            agree = false;
            continue;
        }
        const float* va = a.channelData(k);
        const float* vb = b.channelData(k);
        // Both frames claim the channel, so a null buffer is a failed decode. It counts as a
        // disagreement, and the row names b only when a did decode.
        if (!va || !vb) {
            std::cout << row(gridChannelName(k), "", "", "", "",
                             std::string("does not decode in ") + (va ? "b" : "a"));
            agree = false;
            continue;
        }
        Difference d = differenceOf(va, vb, n);
        const double sa = stepOf(a, k), sb = stepOf(b, k);
        const double step = std::max(sa, sb);
        // Infinite and NaN cells are left out, since either would make the allowance below
        // useless.
        double largest = 0;
        for (std::int64_t i = 0; i < n; ++i)
            if (std::isfinite(va[i])) largest = std::max(largest, double(std::fabs(va[i])));
        // The coarser step plus room for float rounding, scaled to a's largest value but never
        // below 1e-6. Steps of 0.01 and 0.02 with values up to 500 allow 0.02 + 0.0005 = 0.0205.
        // Where both steps are 0, only the rounding part is left.
        const double slack = step + 1e-6 * std::max(1.0, largest);
        // A NaN on one side only rules out the first two verdicts, even where all the other cells
        // are equal.
        std::string verdict = d.max == 0 && d.mismatchedNaN == 0       ? "equal"
                              : d.max <= slack && d.mismatchedNaN == 0 ? "within one step"
                                                                       : "beyond one step";
        if (d.mismatchedNaN) verdict += ", " + std::to_string(d.mismatchedNaN) + " NaN in one only";
        // Tests the start of the text, because the NaN count may have been added to its end.
        if (verdict.rfind("beyond", 0) == 0 || d.mismatchedNaN) agree = false;
        std::cout << row(gridChannelName(k), number(d.max), number(d.mean), number(sa), number(sb),
                         verdict);
    }
    // The names of both frames without repeats, a's in their order and then those only b has, so a
    // group missing on either side is still reported.
    std::vector<std::string> groups;
    for (int g = 0; g < a.groups.Count(); ++g) groups.push_back(a.groups[g].name.text());
    for (int g = 0; g < b.groups.Count(); ++g)
        if (std::find(groups.begin(), groups.end(), b.groups[g].name.text()) == groups.end())
            groups.push_back(b.groups[g].name.text());
    for (const std::string& name : groups) {
        auto* ga = static_cast<MirelanFrameData::PGroup*>(a.particleGroupNamed(name.c_str()));
        auto* gb = static_cast<MirelanFrameData::PGroup*>(b.particleGroupNamed(name.c_str()));
        if (!ga || !gb) {
            std::cout << "  group " << name << ": only in " << (ga ? "a" : "b") << "\n";
            agree = false;
            continue;
        }
        // Particles are paired by index, so groups of different size have no pairing to compare.
        if (ga->count != gb->count) {
            std::cout << "  group " << name << ": " << ga->count << " and " << gb->count
                      << " particles\n";
            agree = false;
            continue;
        }
        std::cout << "  group " << name << ": " << ga->count << " particles, by index\n";
        for (int k = 0; k < osk::kParticleChannelCount; ++k) {
            const bool inA = ga->hasParticleChannel(k) != 0, inB = gb->hasParticleChannel(k) != 0;
            if (!inA && !inB) continue;
            if (inA != inB) {
                std::cout << row("  " + particleChannelName(k), "", "", "", "",
                                 inA ? "only in a" : "only in b");
                agree = false;
                continue;
            }
            // A grid-velocity group's velocity comes from each frame's grid, not from the group.
            const bool fromGrid =
                ga->recordView(k).compressed.Count() == 0 && ga->recordView(k).decoded.Count() == 0;
            double most = 0, sum = 0;
            std::int64_t compared = 0;
            for (int i = 0; i < ga->count; ++i) {
                double x[3], y[3];
                int nx = particleComponents(*ga, i, k, x), ny = particleComponents(*gb, i, k, y);
                // x and y start out unset and only the components reported for each are filled, so
                // the loop stays within the smaller count.
                for (int c = 0; c < std::min(nx, ny); ++c) {
                    double e = std::fabs(x[c] - y[c]);
                    if (std::isnan(e)) continue;
                    most = std::max(most, e);
                    sum += e;
                    ++compared;
                }
            }
            // Particle channels are compared without a step, so any difference above 0 counts.
            std::string verdict = most == 0  ? "equal"
                                  : fromGrid ? "differ, as the grids do"
                                             : "differ";
            // Matches the plain verdict only. A velocity taken from the grid leaves the result
            // alone, because the grid rows above have already judged the channels it comes from.
            if (verdict == "differ") agree = false;
            std::cout << row("  " + particleChannelName(k), number(most),
                             number(compared ? sum / compared : 0), "", "", verdict);
        }
    }
    return agree;
}

int runDiff(const DiffOptions& o) {
    std::string problem = checkInputOptions(o.input);
    if (!problem.empty()) return usage("diff", problem);
    std::vector<std::pair<std::string, std::string>> pairs;
    // A pattern on one side only is refused, since one file cannot be paired with a sequence.
    if (hasFramePattern(o.a.c_str()) || hasFramePattern(o.b.c_str())) {
        if (!hasFramePattern(o.a.c_str()) || !hasFramePattern(o.b.c_str()))
            return usage("diff", "give two frame patterns or two files");
        std::map<int, std::string> frames = framesOfPattern(o.a);
        if (frames.empty()) return fail("diff", "no frames match " + o.a);
        // The files found for a decide the pairs: frame 12 of a is set against b's pattern filled
        // in with 12. If b has no such file, opening it fails and the status becomes 1.
        for (const auto& f : frames)
            pairs.emplace_back(f.second, formatFramePattern(o.b.c_str(), f.first, "").text());
    } else {
        pairs.emplace_back(o.a, o.b);
    }
    int status = 0;
    for (const auto& p : pairs) {
        OpenedFrame a = openFrame(p.first, false, o.input);
        OpenedFrame b = openFrame(p.second, false, o.input);
        // Both files are opened before either result is looked at, so two unreadable files give
        // two messages. The run then goes on with the next pair.
        for (const OpenedFrame* f : {&a, &b})
            if (f->result != 0)
                status = fail("diff", (f == &a ? p.first : p.second) + ": " + f->reason);
        if (a.result != 0 || b.result != 0) continue;
        std::cout << "a " << p.first << "\nb " << p.second << "\n";
        if (!compareFrames(*a.frame, *b.frame)) status = 1;
    }
    return status;
}

}  // namespace

void addDiffCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<DiffOptions>();
    CLI::App* cmd = app.add_subcommand(
        "diff",
        "Compare two frames channel by channel: largest and mean absolute difference "
        "against each side's quantisation step; exit status 1 when a channel differs by "
        "more than one step");
    cmd->add_option("a", o->a, "A frame file or frame pattern")->required();
    cmd->add_option("b", o->b, "The frame (pattern) to compare it with")->required();
    addInputOptions(cmd, o->input);
    // `status` is held by reference and written when the subcommand runs, so the caller's variable
    // must live until parsing is over.
    cmd->callback([o, &status] { status = runDiff(*o); });
}

}  // namespace osktool
