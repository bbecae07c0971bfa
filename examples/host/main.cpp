// A small host: opens frames of a fluid cache through oskloader's C++ layer and describes each:
// its grid and transform, every grid channel with the range of its values, the particle groups
// with their channels, and a particle found again by its ID.
//
//     osk_example_host FILE                  one frame (osk, OpenVDB or Field3D)
//     osk_example_host PATTERN FIRST LAST    frames FIRST to LAST of a sequence: the run of '#'
//                                            in PATTERN becomes the frame number, zero-padded
//                                            (smoke_####.osk: smoke_0001.osk, smoke_0002.osk...)
//
// A frame that cannot be opened is reported with the library's reason, which the library writes
// to its log: run the host with OSKLOADER_LOG set to a file. The exit status is 0 when every
// frame was opened and 1 otherwise.
#include <oskloader/oskloader.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The file name of frame `n` of a pattern: its first run of '#' replaced by n, zero-padded to the
// run's length. A name without '#' is returned unchanged.
std::string frameFile(const std::string& pattern, int n) {
    const std::size_t first = pattern.find('#');
    if (first == std::string::npos) return pattern;
    const std::size_t last = pattern.find_first_not_of('#', first);
    const std::size_t width = (last == std::string::npos ? pattern.size() : last) - first;
    std::string number = std::to_string(n);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return pattern.substr(0, first) + number + pattern.substr(first + width);
}

void printGrid(const osk::Frame& frame) {
    const std::array<int, 3> r = frame.resolution();
    std::printf("resolution %d x %d x %d\n", r[0], r[1], r[2]);
    const osk::Transform t = frame.transform();
    std::printf("transform x (%g, %g, %g) y (%g, %g, %g) z (%g, %g, %g) offset (%g, %g, %g)\n",
                double(t.axes[0].x), double(t.axes[0].y), double(t.axes[0].z),
                double(t.axes[1].x), double(t.axes[1].y), double(t.axes[1].z),
                double(t.axes[2].x), double(t.axes[2].y), double(t.axes[2].z),
                double(t.offset.x), double(t.offset.y), double(t.offset.z));
    if (r[0] > 0 && r[1] > 0 && r[2] > 0) {
        const osk::Vec3f far = t.indexToWorld(float(r[0] - 1), float(r[1] - 1), float(r[2] - 1));
        std::printf("last cell at (%g, %g, %g)\n", double(far.x), double(far.y), double(far.z));
    }
}

// Every channel the frame can produce, decoded, with the range of its values.
void printChannels(const osk::Frame& frame) {
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        if (!frame.has(k)) continue;
        const char* name = osk::gridChannelName(k);
        const osk::GridView values = frame.channel(k);
        if (!values) {
            std::printf("channel %d %s: cannot be decoded\n", k, name ? name : "");
            continue;
        }
        const auto range = std::minmax_element(values.begin(), values.end());
        std::printf("channel %d %s [%g, %g]\n", k, name ? name : "", double(*range.first),
                    double(*range.second));
    }
}

void printGroup(const osk::ParticleGroup& group) {
    std::printf("group %s: %d particles\n", group.name(), group.count());
    for (int k = 0; k < osk::kParticleChannelCount; ++k) {
        if (!group.has(k)) continue;
        const char* name = osk::particleChannelName(k);
        std::printf("  channel %d %s: %d x %d bytes, value type %d\n", k, name ? name : "",
                    group.components(k), group.valueBytes(k) / std::max(1, group.components(k)),
                    group.valueType(k));
    }
    const std::vector<osk::Vec3f> at = group.values<osk::Vec3f>(osk::kParticlePosition);
    if (!at.empty())
        std::printf("  particle 0 at (%g, %g, %g)\n", double(at[0].x), double(at[0].y),
                    double(at[0].z));
    // A particle found again by its ID, as a host follows particles from frame to frame.
    const std::vector<std::int64_t> ids = group.values<std::int64_t>(osk::kParticleId);
    if (!ids.empty()) {
        const std::int64_t id = ids[ids.size() / 2];
        std::printf("  id %lld is particle %d\n", static_cast<long long>(id), group.indexOfId(id));
    }
}

bool describe(const std::string& file) {
    osk::Frame frame = osk::Frame::open(file);
    if (!frame) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), frame.error().c_str());
        return false;
    }
    std::printf("frame %s\n", file.c_str());
    printGrid(frame);
    printChannels(frame);
    for (osk::ParticleGroup group : frame.groups()) printGroup(group);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned int v = MirelanSDKGetVersionNumber();
    std::printf("oskloader %u.%u.%u\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    if (argc < 2) return 0;

    // The companion plug-ins for OpenVDB and Field3D frames, from where they were installed with
    // the library (or from $OSKLOADER_PLUGINS).
    initalizeOskaLoader(nullptr, nullptr, 0);

    const std::string pattern = argv[1];
    const int first = argc > 2 ? std::atoi(argv[2]) : 0;
    const int last = argc > 3 ? std::atoi(argv[3]) : first;
    bool ok = true;
    for (int n = first; n <= last; ++n) ok = describe(frameFile(pattern, n)) && ok;
    return ok ? 0 : 1;
}
