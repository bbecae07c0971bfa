// oskloader.hpp: a C++ layer for hosts, over the exports of oskloader.h.
//
//     osk::Frame frame = osk::Frame::open("cache/smoke_0012.osk");
//     if (!frame) {
//         std::fprintf(stderr, "cannot open: %s\n", frame.error().c_str());
//         return 1;
//     }
//     osk::GridView smoke = frame.channel("smoke");   // or frame.channel(osk::kGridSmoke)
//     float centre = smoke(smoke.nx() / 2, smoke.ny() / 2, smoke.nz() / 2);
//     for (osk::ParticleGroup group : frame.groups()) {
//         std::vector<osk::Vec3f> at = group.values<osk::Vec3f>(osk::kParticlePosition);
//         std::vector<std::int64_t> ids = group.values<std::int64_t>(osk::kParticleId);
//     }
//
// Header-only, C++17 and later; it calls nothing but the exports of oskloader.h, so a host
// links the library as it is. Frame owns one reference of a frame and gives it back with
// deleteIOsk exactly once; everything taken from a frame (views, groups, names) lives as long as
// the frame's last reference.
//
// Why an open failed. The library appends a diagnostic log to the file named by the environment
// variable OSKLOADER_LOG, read once when the library is loaded: set it before the host process
// starts (or before it loads the library). Every request that fails leaves one line there,
//     [ERROR] Cannot open "<file name>": <reason>
// with reasons such as "no such file", "not a frame: ...", "truncated at byte 200: it ends inside
// the grid records [x41]", "the vdblink plug-in is not loaded (...)" or "import failed: ...
// (vdblink result 4)". Frame::open reads that line back into Frame::error(); without the log,
// error() only says that the frame was not opened.
//
// OpenVDB and Field3D frames are read by the companion plug-ins, which the host loads once with
// initalizeOskaLoader (nullptr, nullptr, 0 finds those installed with the library) before it
// opens such a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "oskloader/constants.h"
#include "oskloader/oskloader.h"

namespace osk {

struct Vec3f {
    float x, y, z;
};

// The grid channel of a name: a short name of gridChannelName ("smoke", "vel.x", ...) or the
// channel's number ("2"); -1 for anything else.
inline int gridChannelIndex(const char* name) {
    if (!name || !*name) return -1;
    int number = 0;
    const char* c = name;
    for (; *c >= '0' && *c <= '9' && number < kGridChannelCount; ++c) number = number * 10 + (*c - '0');
    if (!*c) return number < kGridChannelCount ? number : -1;
    for (int k = 0; k < kGridChannelCount; ++k) {
        const char* known = gridChannelName(k);
        if (known && std::strcmp(known, name) == 0) return k;
    }
    return -1;
}

// The grid's placement: index point (i, j, k) lies at i * axes[0] + j * axes[1] + k * axes[2] +
// offset in the host's space.
struct Transform {
    Vec3f axes[3];
    Vec3f offset;

    Vec3f indexToWorld(float i, float j, float k) const {
        return {i * axes[0].x + j * axes[1].x + k * axes[2].x + offset.x,
                i * axes[0].y + j * axes[1].y + k * axes[2].y + offset.y,
                i * axes[0].z + j * axes[1].z + k * axes[2].z + offset.z};
    }
};

// One decoded grid channel: nx * ny * nz floats, x fastest, then y, then z. Empty (false) when
// the frame cannot produce the channel.
class GridView {
public:
    GridView() = default;
    GridView(const float* data, const std::array<int, 3>& extent) : data_(data), extent_(extent) {
        if (!data_) extent_ = {0, 0, 0};
    }

    explicit operator bool() const noexcept { return data_ != nullptr; }
    const float* data() const noexcept { return data_; }
    const std::array<int, 3>& extent() const noexcept { return extent_; }
    int nx() const noexcept { return extent_[0]; }
    int ny() const noexcept { return extent_[1]; }
    int nz() const noexcept { return extent_[2]; }
    // Number of cells.
    std::size_t size() const noexcept {
        if (!data_ || extent_[0] <= 0 || extent_[1] <= 0 || extent_[2] <= 0) return 0;
        return static_cast<std::size_t>(extent_[0]) * static_cast<std::size_t>(extent_[1]) *
               static_cast<std::size_t>(extent_[2]);
    }
    const float* begin() const noexcept { return data_; }
    const float* end() const noexcept { return data_ ? data_ + size() : nullptr; }
    float operator[](std::size_t cell) const { return data_[cell]; }
    // Cell (i, j, k); no bounds check.
    float operator()(int i, int j, int k) const {
        return data_[static_cast<std::size_t>(i) +
                     static_cast<std::size_t>(extent_[0]) *
                         (static_cast<std::size_t>(j) +
                          static_cast<std::size_t>(extent_[1]) * static_cast<std::size_t>(k))];
    }

private:
    const float* data_ = nullptr;
    std::array<int, 3> extent_ = {0, 0, 0};
};

namespace detail {

// Whether values of type T can hold a channel of this value type (osk::ValueType): arithmetic
// types must match it; other types (Vec3f, a host's own vector) are checked by size alone, as
// are channels without a value type.
template <class T>
constexpr bool fitsValueType(int valueType) {
    if (valueType == kValueNone) return true;
    if (std::is_floating_point<T>::value) return valueType == kValueFloat32;
    if (std::is_integral<T>::value)
        return valueType == (sizeof(T) == 8 ? kValueInt64 : kValueInt32);
    return true;
}

inline std::string environment(const char* name) {
#if defined(_MSC_VER)
    char* value = nullptr;
    std::size_t length = 0;
    std::string text;
    if (_dupenv_s(&value, &length, name) == 0 && value) text = value;
    std::free(value);
    return text;
#else
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
#endif
}

inline std::streamoff fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(0);
}

// The reason of the failed request for `fileName` among the log lines written from `from` on.
inline std::string reasonInLog(const std::string& logPath, std::streamoff from,
                               const std::string& fileName) {
    std::ifstream in(logPath, std::ios::binary);
    if (!in) return std::string();
    in.seekg(from);
    const std::string prefix = "[ERROR] Cannot open \"" + fileName + "\": ";
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    }
    return std::string();
}

}  // namespace detail

// One particle group of a frame. Empty (false) when there is no such group.
class ParticleGroup {
public:
    ParticleGroup() = default;
    explicit ParticleGroup(IMirelanPrtGroup* group) noexcept : group_(group) {}

    explicit operator bool() const noexcept { return group_ != nullptr; }
    IMirelanPrtGroup* get() const noexcept { return group_; }

    const char* name() const { return group_ ? group_->groupName() : ""; }
    // Number of particles (0 for a group without positions).
    int count() const { return group_ ? group_->particleCount() : 0; }
    bool has(int channel) const { return group_ && group_->hasParticleChannel(channel) != 0; }
    // Bytes, value type (osk::ValueType) and components of one particle's value.
    int valueBytes(int channel) const { return group_ ? group_->channelByteSize(channel) : 0; }
    int valueType(int channel) const { return group_ ? group_->channelValueType(channel) : 0; }
    int components(int channel) const { return group_ ? group_->channelComponents(channel) : 0; }
    // The index of the particle with this ID, or -1.
    int indexOfId(std::int64_t id) const { return group_ ? group_->indexOfId(id) : -1; }

    // One particle's value of a channel; false when T does not fit the channel (see values) or
    // the channel has no data. No bounds check of `index`.
    template <class T>
    bool value(int index, int channel, T& out) const {
        static_assert(std::is_trivially_copyable<T>::value, "particle values are copied bytes");
        return fits<T>(channel) && group_->particleValue(index, channel, &out) != 0;
    }

    // The whole channel, one T per particle: float for size and age, Vec3f for position,
    // velocity and colour, std::int64_t for the ID, std::int32_t for channels 12 to 14. Empty
    // when the group has no such channel, when it cannot be decoded, or when T is not the
    // channel's value size (or, for an arithmetic T, not its value type).
    template <class T>
    std::vector<T> values(int channel) const {
        static_assert(std::is_trivially_copyable<T>::value, "particle values are copied bytes");
        std::vector<T> out;
        const int n = count();
        if (n <= 0 || !fits<T>(channel)) return out;
        out.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (!group_->particleValue(i, channel, &out[static_cast<std::size_t>(i)])) {
                out.clear();
                break;
            }
        }
        return out;
    }

private:
    template <class T>
    bool fits(int channel) const {
        return has(channel) && valueBytes(channel) == static_cast<int>(sizeof(T)) &&
               detail::fitsValueType<T>(valueType(channel));
    }

    IMirelanPrtGroup* group_ = nullptr;
};

// The particle groups of a frame that have positions, in order: for (ParticleGroup g :
// frame.groups()).
class GroupRange {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ParticleGroup;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ParticleGroup;

        iterator() = default;
        iterator(IOsk* frame, int index) noexcept : frame_(frame), index_(index) {}
        ParticleGroup operator*() const { return ParticleGroup(frame_->particleGroupAt(index_)); }
        iterator& operator++() noexcept {
            ++index_;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept {
            return a.index_ == b.index_;
        }
        friend bool operator!=(const iterator& a, const iterator& b) noexcept { return !(a == b); }

    private:
        IOsk* frame_ = nullptr;
        int index_ = 0;
    };

    GroupRange(IOsk* frame, int count) noexcept : frame_(frame), count_(count) {}
    iterator begin() const noexcept { return iterator(frame_, 0); }
    iterator end() const noexcept { return iterator(frame_, count_); }
    int size() const noexcept { return count_; }

private:
    IOsk* frame_;
    int count_;
};

// A frame, holding one reference that it gives back with deleteIOsk when it is destroyed or
// reset. Move-only; an empty Frame (false) holds nothing and error() says why an open failed.
class Frame {
public:
    Frame() noexcept = default;
    // Takes over one reference a host got from newIOsk or newIOskWithChannelsMapping.
    explicit Frame(IOsk* frame) noexcept : frame_(frame), error_() {}
    ~Frame() { reset(); }

    Frame(Frame&& other) noexcept
        : frame_(std::exchange(other.frame_, nullptr)), error_(std::move(other.error_)) {}
    Frame& operator=(Frame&& other) noexcept {
        if (this != &other) {
            reset();
            frame_ = std::exchange(other.frame_, nullptr);
            error_ = std::move(other.error_);
        }
        return *this;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The frame of this file, with the channel mapping the library proposes for it (none for an
    // osk file; see oskGenerateDefaultChannelMappings), or with the given mapping string.
    static Frame open(const std::string& fileName) { return openWith(fileName, nullptr); }
    static Frame open(const std::string& fileName, const std::string& mappings) {
        return openWith(fileName, &mappings);
    }

    explicit operator bool() const noexcept { return frame_ != nullptr; }
    IOsk* get() const noexcept { return frame_; }
    // Gives up the reference without releasing it: the caller calls deleteIOsk.
    IOsk* release() noexcept { return std::exchange(frame_, nullptr); }
    // Gives the reference back (deleteIOsk) and leaves the Frame empty.
    void reset() noexcept {
        if (IOsk* frame = std::exchange(frame_, nullptr)) deleteIOsk(frame);
    }
    // Why open() gave an empty Frame; "" when it did not.
    const std::string& error() const noexcept { return error_; }

    // Cells along x, y and z.
    std::array<int, 3> resolution() const {
        std::array<int, 3> r = {0, 0, 0};
        if (frame_) frame_->gridResolution(r.data());
        return r;
    }
    Transform transform() const {
        float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        if (frame_) frame_->gridTransform(t);
        return {{{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}}, {t[9], t[10], t[11]}};
    }

    // Whether the frame can produce grid channel `channel` (osk::GridChannel); decodes nothing.
    bool has(int channel) const { return frame_ && frame_->hasChannel(channel) != 0; }
    bool has(const char* name) const { return has(gridChannelIndex(name)); }
    // A grid channel by index (osk::kGridSmoke...) or by name ("smoke", "vel.x", ..., or its
    // number): decoded on first use, then kept with the frame.
    GridView channel(int index) const {
        if (!frame_ || index < 0 || index >= kGridChannelCount) return GridView();
        return GridView(frame_->channelData(index), resolution());
    }
    GridView channel(const char* name) const { return channel(gridChannelIndex(name)); }
    GridView channel(const std::string& name) const { return channel(name.c_str()); }

    // The particle groups that have positions.
    int groupCount() const { return frame_ ? frame_->particleGroupCount() : 0; }
    GroupRange groups() const { return GroupRange(frame_, groupCount()); }
    ParticleGroup group(int index) const {
        return ParticleGroup(frame_ ? frame_->particleGroupAt(index) : nullptr);
    }
    // The first group of this name, with or without positions.
    ParticleGroup group(const char* name) const {
        return ParticleGroup(frame_ ? frame_->particleGroupNamed(name) : nullptr);
    }
    ParticleGroup group(const std::string& name) const { return group(name.c_str()); }

private:
    static Frame openWith(const std::string& fileName, const std::string* mappings) {
        const std::string logPath = detail::environment("OSKLOADER_LOG");
        const std::streamoff mark = logPath.empty() ? 0 : detail::fileSize(logPath);
        Frame frame(mappings ? newIOskWithChannelsMapping(fileName.c_str(), mappings->c_str())
                             : newIOsk(fileName.c_str()));
        if (!frame) {
            if (!logPath.empty()) frame.error_ = detail::reasonInLog(logPath, mark, fileName);
            if (frame.error_.empty())
                frame.error_ = logPath.empty()
                                   ? "not opened (set OSKLOADER_LOG to a file to learn why)"
                                   : "not opened";
        }
        return frame;
    }

    IOsk* frame_ = nullptr;
    std::string error_;
};

}  // namespace osk
