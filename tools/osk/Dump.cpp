// osk dump FILE... --channel C [--cell i,j,k | --box i0,j0,k0,i1,j1,k1]: grid values cell by
// cell; osk dump FILE... --group G [--particle N | --id ID]: particles with all their channels.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/ChannelSelection.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/ParticleValues.h"
#include "tools/osk/RecordDecode.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

// What the parser fills in and runDump reads. Empty names and vectors mean "not given", and so
// does particle -1, since the parser takes no negative index. An ID may have any value, 0
// included, so hasId tells whether one was given. box holds the low corner in its first three
// numbers and the high corner in its last three.
struct DumpOptions {
    std::vector<std::string> files;
    std::string channel, group;
    std::vector<int> cell, box;
    int particle = -1;
    long long id = 0;
    bool hasId = false;
    InputOptions input;
};

// The cells [lo, hi] of the grid the options ask for; false when they leave the grid.
bool cellRange(const DumpOptions& o, const int res[3], int lo[3], int hi[3], std::string& error) {
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        // A cell gives lo = hi, a box its two corners, and without either the range is the whole
        // grid: 0 to 63 on an axis of 64 cells. Both ends are included, so --box 0,0,0,1,1,1
        // covers 8 cells.
        lo[a] = o.cell.size() == 3 ? o.cell[a] : o.box.size() == 6 ? o.box[a] : 0;
        hi[a] = o.cell.size() == 3 ? o.cell[a] : o.box.size() == 6 ? o.box[3 + a] : res[a] - 1;
        // The last test refuses swapped corners, and also an axis without cells, where hi would be
        // -1.
        inside = inside && lo[a] >= 0 && hi[a] < res[a] && lo[a] <= hi[a];
    }
    if (inside) return true;
    auto cell = [](const int c[3]) {
        return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
               std::to_string(c[2]) + ")";
    };
    error = (o.cell.empty() ? "the box " + cell(lo) + " to " + cell(hi) : "cell " + cell(lo)) +
            " is not inside the grid of " + std::to_string(res[0]) + " x " +
            std::to_string(res[1]) + " x " + std::to_string(res[2]) + " cells";
    return false;
}

int dumpGrid(MirelanFrameData& f, const Selection& s, const DumpOptions& o,
             const std::string& path) {
    int lo[3], hi[3];
    std::string error;
    if (!cellRange(o, f.resolution, lo, hi, error)) return fail("dump", path + ": " + error);
    const int first = s.channel, count = s.kind == Selection::triple ? 3 : 1;
    // All channels are decoded before the header goes out, so one that fails leaves no
    // half-printed table. The pointers are read again while printing, so decoding a later channel
    // must leave the earlier buffers in place.
    std::vector<const float*> values;
    LogCapture log;
    for (int k = first; k < first + count; ++k) {
        std::string why;
        values.push_back(decodeChannel(f, k, &log, why));
        if (!values.back()) return fail("dump", path + ": " + why);
    }
    std::cout << "# " << path << "  i j k";
    for (int k = first; k < first + count; ++k) std::cout << " " << gridChannelName(k);
    std::cout << "\n";
    // 64-bit, so that the index below does not overflow an int on a large grid. x runs fastest:
    // with layers of 4 x 3 cells nx is 4 and nxy is 12, and cell (1, 2, 1) is value 1 + 8 + 12 =
    // 21.
    const std::int64_t nx = f.resolution[0], nxy = nx * f.resolution[1];
    for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x) {
                std::cout << x << " " << y << " " << z;
                for (const float* v : values) std::cout << " " << number(v[x + y * nx + z * nxy]);
                std::cout << "\n";
            }
    return 0;
}

int dumpGroup(MirelanFrameData::PGroup& g, const DumpOptions& o, const std::string& path) {
    // For an empty group last is -1, so without a selection no particle is read and just the
    // header line is printed.
    int first = 0, last = g.count - 1;
    if (o.particle >= 0) {
        if (o.particle >= g.count)
            return fail("dump", path + ": group " + g.name.text() + " has " +
                                    std::to_string(g.count) + " particles, no particle " +
                                    std::to_string(o.particle));
        first = last = o.particle;
    } else if (o.hasId) {
        int index = g.indexOfId(o.id);
        if (index < 0)
            return fail("dump", path + ": group " + g.name.text() + " has no particle of ID " +
                                    std::to_string(o.id));
        first = last = index;
    }
    std::vector<int> channels;
    for (int k = 0; k < osk::kParticleChannelCount; ++k) {
        if (!g.hasParticleChannel(k)) continue;
        // The first value read decodes the channel: before anything is printed.
        double v[3];
        // Zero components is how a failed decode shows. The test first <= last keeps an empty
        // group from being asked for particle 0, which it does not have.
        if (first <= last && particleComponents(g, first, k, v) == 0) {
            const bool stored = g.recordView(k).compressed.Count() > 0;
            return fail("dump",
                        path + ": group " + g.name.text() + ": " + particleChannelName(k) +
                            (stored ? " (" + particleMethodName(g.recordView(k).method) + ")" : "") +
                            " does not decode");
        }
        channels.push_back(k);
    }
    std::cout << "# " << path << "  group " << g.name.text() << "  index";
    for (int k : channels) {
        const int n = g.channelComponents(k);
        static const char* const kAxes[] = {".x", ".y", ".z"};
        for (int c = 0; c < n; ++c)
            std::cout << " " << particleChannelName(k) << (n == 3 ? kAxes[c] : "");
    }
    std::cout << "\n";
    for (int i = first; i <= last; ++i) {
        std::cout << i;
        for (int k : channels) {
            double v[3];
            int n = particleComponents(g, i, k, v);
            if (n == 0)
                return fail("dump", path + ": group " + g.name.text() + ": " +
                                        particleChannelName(k) + " does not decode");
            for (int c = 0; c < n; ++c) {
                // The values arrive as doubles whatever the stored type, so the channel's type
                // decides the form: what is not a float is cast back and printed as a whole
                // number.
                if (g.channelValueType(k) == osk::kValueFloat32)
                    std::cout << " " << number(v[c]);
                else
                    std::cout << " " << static_cast<long long>(v[c]);
            }
        }
        std::cout << "\n";
    }
    return 0;
}

int runDump(const DumpOptions& o) {
    // Equal emptiness means that both names were given or neither was; either way the command
    // would not know what to print.
    if (o.channel.empty() == o.group.empty())
        return usage("dump", "give --channel (grid values) or --group (particles)");
    if (!o.channel.empty() && (o.particle >= 0 || o.hasId))
        return usage("dump", "--particle and --id select particles: use them with --group");
    if (!o.group.empty() && (!o.cell.empty() || !o.box.empty()))
        return usage("dump", "--cell and --box select cells: use them with --channel");
    if (!o.cell.empty() && !o.box.empty()) return usage("dump", "give --cell or --box, not both");
    if (o.particle >= 0 && o.hasId) return usage("dump", "give --particle or --id, not both");
    std::vector<std::string> files;
    int status = frameFilesOf("dump", o.files, o.input, files);
    // Status 2 is a wrong use of the options and ends the command. Another failure, such as a
    // pattern that matches no frame, is kept in status while the files that were found are still
    // dumped.
    if (status == 2) return status;
    for (const std::string& path : files) {
        OpenedFrame opened;
        Selection s;
        if (!openSelected("dump", path, o.channel.empty() ? o.group : o.channel, o.input, opened,
                          s)) {
            status = 1;
            continue;
        }
        MirelanFrameData& f = *opened.frame;
        // The left side says a group was found, the right side that a group was asked for. A
        // group's name given to --channel makes them true and false, and the file is refused
        // before the selection is used as the wrong kind.
        if ((s.kind == Selection::particleGroup) != o.channel.empty()) {
            status = fail(
                "dump", path + ": " + s.name + " is " +
                            (s.kind == Selection::particleGroup ? "a particle group: use --group"
                                                                : "a grid channel: use --channel"));
            continue;
        }
        int r = s.kind == Selection::particleGroup ? dumpGroup(*s.group, o, path)
                                                   : dumpGrid(f, s, o, path);
        // Only a failure overwrites status, so a file that prints well after a bad one does not
        // turn the result back to 0.
        if (r != 0) status = r;
    }
    return status;
}

}  // namespace

void addDumpCommand(CLI::App& app, int& status) {
    // Parsing happens after this function has returned. The parser writes into *o by reference,
    // and the callbacks hold copies of the pointer that keep it alive. status is captured by
    // reference, so the caller's variable must outlive the parse.
    auto o = std::make_shared<DumpOptions>();
    CLI::App* cmd = app.add_subcommand(
        "dump", "Print grid values cell by cell, or particles with every channel");
    cmd->add_option("files", o->files, "Frame files or frame patterns (smoke_####.osk)")
        ->required();
    cmd->add_option("-c,--channel", o->channel,
                    "A grid channel (smoke, vel.x, velocity, colour, or an index)");
    cmd->add_option("--cell", o->cell, "One cell: i,j,k")->delimiter(',')->expected(3);
    cmd->add_option("--box", o->box, "The cells of a box: i0,j0,k0,i1,j1,k1 (both corners in it)")
        ->delimiter(',')
        ->expected(6);
    cmd->add_option("-g,--group", o->group, "A particle group");
    cmd->add_option("--particle", o->particle, "One particle by its index")
        ->check(CLI::NonNegativeNumber);
    // No value of the ID can stand for "not given", so this hook, run when a value is parsed,
    // records that there was one.
    cmd->add_option("--id", o->id, "One particle by its ID")->each([o](const std::string&) {
        o->hasId = true;
    });
    addInputOptions(cmd, o->input);
    cmd->callback([o, &status] { status = runDump(*o); });
}

}  // namespace osktool
