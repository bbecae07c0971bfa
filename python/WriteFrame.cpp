// oskloader.write: a cache frame made from numpy arrays, through the library's encoder and
// writer.
//
// Everything given is checked and converted before anything is written, so that a refused
// argument leaves no file behind; the frame is then built in memory as a reader would leave
// it, its grid channels encoded into records, its particle channels packed by their methods,
// and saved by the frame's own saveFrame.
#include <pybind11/stl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cachefile/GridChannelEncoder.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "foreign/PlugInLoader.h"
#include "foundations/Allocation.h"
#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "python/Bindings.h"
#include "python/ChannelKeys.h"
#include "python/Failure.h"
#include "python/PlugIns.h"
#include "tools/osk/FailureWords.h"

namespace fs = std::filesystem;

namespace oskpy {

namespace {

using PGroup = MirelanFrameData::PGroup;
using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using Int64Array = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using Int32Array = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

constexpr int kRawBits = 20;  // bits from which the codec stores raw floats
constexpr int kDefaultParticleMethod = 1;

// Throws with an empty path, because the checks that call it mostly do not know the path; write()
// catches the failure and fills the path in.
[[noreturn]] void refuse(const std::string& why) {
    throw Failure(kind::badInput, "", why);
}

// Written as Python prints a tuple: (4, 3), with the trailing comma for one dimension, (12,), and
// () for a scalar.
std::string shapeText(const py::array& a) {
    std::string out = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d) out += (d ? ", " : "") + std::to_string(a.shape(d));
    return out + (a.ndim() == 1 ? ",)" : ")");
}

// True for an empty array.
bool allFinite(const float* v, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A float array of any floating dtype, as float32 in C order; other dtypes are refused.
FloatArray floats(const py::handle& value, const std::string& what) {
    // ensure returns an empty object and clears the Python error when the value cannot be
    // converted, so the test below is what reports it.
    py::array a = py::array::ensure(value);
    if (!a) refuse(what + " is not an array");
    // The dtype is looked at before the conversion, because forcecast would turn integers into
    // floats without complaint.
    char kind = a.dtype().kind();
    if (kind != 'f')
        refuse(what + " has dtype " + py::str(a.dtype()).cast<std::string>() +
               ": a floating-point array is needed");
    // A float64 beyond the float32 range becomes infinite here, so the callers test for finite
    // values on the converted array. An array that is already float32 in C order is shared with
    // the caller, not copied.
    return FloatArray::ensure(a);
}

// ---- grid channels ---------------------------------------------------------------------------

struct GridInput {
    GridKey key;
    FloatArray values;  // (nz, ny, nx), or (nz, ny, nx, 3) for a built key
};

// Checks each entry and converts it, and fills resolution as (nx, ny, nz) from the first channel;
// the later ones must agree with it. An empty dict leaves resolution as it was.
std::vector<GridInput> gridInputs(const py::dict& channels, std::int32_t resolution[3], int bits) {
    std::vector<GridInput> out;
    // One bit per channel index. It catches a channel given both by name and by index, and a built
    // key given together with one of its own component channels, which comparing the dict's keys
    // would miss.
    std::uint32_t seen = 0;
    bool haveShape = false;
    for (auto item : channels) {
        GridKey key;
        long long index = -1;
        // A string is looked up by name, anything else must be an integer. Indices stop at 31
        // because the channel masks have 32 bits.
        bool known = py::isinstance<py::str>(item.first)
                         ? gridKeyOfName(item.first.cast<std::string>(), key)
                         : intKey(item.first, index) && index >= 0 && index <= 31 &&
                               gridKeyOfIndex(static_cast<int>(index), key);
        std::string label = py::str(item.first).cast<std::string>();
        if (!known) refuse("no grid channel is called '" + label + "'");
        if (key.channels[0] == osk::kGridPackedColour)
            refuse("the packed colour channel is not written from an array: give 'colour'");
        for (int k : key.channels) {
            if (seen & (1u << k)) refuse("grid channel '" + gridName(k) + "' is given twice");
            seen |= 1u << k;
        }
        std::string what = "grid channel '" + key.name + "'";
        FloatArray values = floats(item.second, what);
        // A built key stands for three channels held in one array, so it needs a fourth axis of
        // length 3.
        const py::ssize_t dims = key.built() ? 4 : 3;
        if (values.ndim() != dims || (key.built() && values.shape(3) != 3))
            refuse(what + " has the shape " + shapeText(values) + ": " +
                   (key.built() ? "(nz, ny, nx, 3)" : "(nz, ny, nx)") + " is needed");
        // Axis 0 is x, the last of the three grid axes in the array: a shape of (4, 3, 2) gives a
        // resolution of 2, 3, 4.
        for (int a = 0; a < 3; ++a) {
            py::ssize_t n = values.shape(2 - a);  // shape is (nz, ny, nx)
            if (n > INT32_MAX) refuse(what + " is too large");
            // While the first channel is read, this assignment makes the comparison below pass, so
            // the INT32_MAX test above has to come before the narrowing.
            if (!haveShape) resolution[a] = static_cast<std::int32_t>(n);
            if (resolution[a] != n)
                refuse(what + " has the shape " + shapeText(values) +
                       ", unlike the channels before it (nx, ny, nz = " +
                       std::to_string(resolution[0]) + ", " + std::to_string(resolution[1]) +
                       ", " + std::to_string(resolution[2]) + ")");
        }
        haveShape = true;
        // The first factor is widened so that the product is taken in 64 bits. A grid of 2048 x
        // 1024 x 1024 cells has 2^31 of them, one too many.
        if (static_cast<std::int64_t>(resolution[0]) * resolution[1] * resolution[2] > INT32_MAX)
            refuse("the grid has more cells than a channel record holds (2^31 - 1)");
        // The values are scanned only when they will be quantised; from kRawBits on, NaN and
        // infinity are let through.
        if (bits < kRawBits && !allFinite(values.data(), values.size()))
            refuse(what + " holds NaN or infinite values, which the codec cannot hold with " +
                   std::to_string(bits) + " bits (bits=20 stores raw floats)");
        out.push_back({key, std::move(values)});
    }
    return out;
}

// ---- particle groups -------------------------------------------------------------------------

struct ParticleInput {
    // An index that particleKey has accepted: 0 to 31, with a value type.
    int channel;
    int method;
    // Holds a reference to the array, so its data stays valid while fillGroups reads it without
    // the GIL.
    py::array values;  // count x words 32-bit words, particle-major, C order
};

struct GroupInput {
    std::string name;
    std::int32_t kind = 0;
    // Shared by all channels of the group; groupInput refuses a channel whose count differs.
    std::int32_t count = 0;
    std::vector<ParticleInput> channels;
};

// Turns a name or an integer into a particle channel index, or refuses it. The result can be used
// as a shift in a 32-bit mask and has a known word count and value type, which particleValues and
// fillGroups rely on.
int particleKey(const py::handle& key, const std::string& group) {
    long long k = -1;
    if (py::isinstance<py::str>(key))
        k = particleChannelOfName(key.cast<std::string>());
    else if (!intKey(key, k))
        k = -1;
    std::string label = py::str(key).cast<std::string>();
    if (k < 0 || k > 31) refuse("group '" + group + "': no particle channel is called '" + label + "'");
    // A default-made group, used just to ask for the value type of a channel.
    PGroup probe;
    if (PGroup::wordsOf(static_cast<int>(k)) == 0 || probe.channelValueType(static_cast<int>(k)) == 0)
        refuse("group '" + group + "': particle channel " + std::to_string(k) +
               " has no value type and cannot be written");
    return static_cast<int>(k);
}

// The channel's values as the words the group stores: float32, int64 IDs or int32, checked
// against the channel's components and the group's particle count.
py::array particleValues(const py::handle& value, int k, int method, int bits,
                         const std::string& what, std::int32_t& count) {
    PGroup probe;
    const int type = probe.channelValueType(k);
    const py::ssize_t components = probe.channelComponents(k);
    py::array a = py::array::ensure(value);
    if (!a) refuse(what + " is not an array");
    py::array words;
    // Type 10 is stored as float32, type 7 as int64, and the remaining types as int32.
    if (type == 10) {
        words = floats(a, what);
    } else {
        char kind = a.dtype().kind();
        // Unsigned 64-bit values may not fit an int64, so they are refused; narrower unsigned
        // types fit and are accepted.
        if ((kind != 'i' && kind != 'u') || (kind == 'u' && a.dtype().itemsize() >= 8))
            refuse(what + " has dtype " + py::str(a.dtype()).cast<std::string>() +
                   ": a signed integer array is needed");
        if (type == 7) {
            words = Int64Array::ensure(a);
        } else {
            // Widened first so that the range can be tested. Cast straight to int32, 2147483648
            // would wrap to -2147483648 unnoticed.
            Int64Array wide = Int64Array::ensure(a);
            for (py::ssize_t i = 0; i < wide.size(); ++i)
                if (wide.data()[i] < INT32_MIN || wide.data()[i] > INT32_MAX)
                    refuse(what + " holds a value outside the 32-bit range");
            words = Int32Array::ensure(wide);
        }
        if ((method == 2 || method == 3) && bits < kRawBits)
            refuse(what + ": methods 2 and 3 code integers as floats and lose them below 20 bits");
    }
    // A one-dimensional array is taken as one value per particle, which makes sense only for a
    // channel with a single component.
    bool flat = words.ndim() == 1 && components == 1;
    if (!(flat || (words.ndim() == 2 && words.shape(1) == components)))
        refuse(what + " has the shape " + shapeText(words) + ": (count, " +
               std::to_string(components) + ")" + (components == 1 ? " or (count,)" : "") +
               " is needed");
    if (words.shape(0) > INT32_MAX) refuse(what + " has too many particles");
    // The count is the first axis, not the number of words: positions of shape (100, 3) are 100
    // particles.
    count = static_cast<std::int32_t>(words.shape(0));
    // Methods 0, 1 and 4 are not scanned, so a position can still be NaN or infinite when it
    // reaches fillGroups.
    if (type == 10 && (method == 2 || method == 3) && bits < kRawBits &&
        !allFinite(static_cast<const float*>(words.data()), words.size()))
        refuse(what + " holds NaN or infinite values, which methods 2 and 3 cannot hold below "
                      "20 bits");
    return words;
}

// Builds one group from its dict. Each channel goes through particleKey for its index and
// particleValues for its data, and the group's count comes from the channels.
GroupInput groupInput(const std::string& name, const py::handle& spec, int bits) {
    if (!py::isinstance<py::dict>(spec))
        refuse("group '" + name + "' is given as " + py::str(spec.get_type()).cast<std::string>() +
               ": a {channel: array} dict is needed");
    GroupInput g;
    g.name = name;
    bool counted = false;
    std::uint32_t seen = 0;
    for (auto item : spec.cast<py::dict>()) {
        // "kind" is a reserved key that sets a property of the group, so it is taken out before
        // the channel lookup, which would treat it as a channel name.
        if (py::isinstance<py::str>(item.first) && item.first.cast<std::string>() == "kind") {
            long long kindValue;
            if (!intKey(item.second, kindValue) || kindValue < INT32_MIN || kindValue > INT32_MAX)
                refuse("group '" + name + "': the kind is a 32-bit integer");
            g.kind = static_cast<std::int32_t>(kindValue);
            continue;
        }
        int k = particleKey(item.first, name);
        std::string what = "channel '" + particleName(k) + "' of group '" + name + "'";
        // The dict can hold the same channel under its name and its index, which are different
        // keys.
        if (seen & (1u << k)) refuse(what + " is given twice");
        seen |= 1u << k;
        py::handle value = item.second;
        int method = kDefaultParticleMethod;
        if (py::isinstance<py::tuple>(value)) {
            py::tuple pair = value.cast<py::tuple>();
            if (pair.size() != 2) refuse(what + " is given as a tuple: (array, method) is needed");
            // value is a borrowed handle. It outlives pair because the caller's dict still holds
            // the tuple, and the tuple holds the array.
            value = pair[0];
            long long m = -1;
            if (!intKey(pair[1], m) || m < 0 || m > 4) refuse(what + ": the method must be 0 to 4");
            method = static_cast<int>(m);
        }
        std::int32_t count = 0;
        py::array words = particleValues(value, k, method, bits, what, count);
        // A separate flag marks the first channel because 0 is a valid count: if the first channel
        // is empty, a later one with 5 particles must still be refused.
        if (counted && count != g.count)
            refuse(what + " has " + std::to_string(count) + " particles, the group's other "
                   "channels " + std::to_string(g.count));
        g.count = count;
        counted = true;
        g.channels.push_back({k, method, std::move(words)});
    }
    // Bit 0 is the position channel. An empty dict, or one that holds just a kind, is refused here
    // as well.
    if (!(seen & 1u)) refuse("group '" + name + "' has no positions ('position', (count, 3))");
    return g;
}

// ---- the frame -------------------------------------------------------------------------------

void setTransform(MirelanFrameData& frame, const py::object& transform) {
    if (transform.is_none()) return;  // the identity of a new frame
    py::array_t<double, py::array::c_style | py::array::forcecast> tm =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(transform);
    if (!tm) refuse("the transform is not an array");
    const double* v = tm.data();
    if (tm.ndim() == 2 && tm.shape(0) == 4 && tm.shape(1) == 4) {
        // In C order these four elements are the last column. The frame has no room for it, so any
        // other values would be lost.
        if (v[3] != 0 || v[7] != 0 || v[11] != 0 || v[15] != 1)
            refuse("the transform's last column must be (0, 0, 0, 1): rows 0 to 2 are the axis "
                   "vectors, row 3 the offset");
        // Drops the fourth column: the x offset, row 3 and column 0, moves from v[12] to
        // gridTm[9].
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col) frame.gridTm[row * 3 + col] = static_cast<float>(v[row * 4 + col]);
    } else if (tm.size() == 12 && (tm.ndim() == 1 || (tm.ndim() == 2 && tm.shape(1) == 3))) {
        for (int i = 0; i < 12; ++i) frame.gridTm[i] = static_cast<float>(v[i]);
    } else {
        refuse("the transform has the shape " + shapeText(tm) + ": (4, 4), (4, 3) or (12,) is needed");
    }
    // Tested after the narrowing to float, so that a double such as 1e300, finite in itself but
    // infinite as a float, is refused too.
    for (float f : frame.gridTm)
        if (!std::isfinite(f)) refuse("the transform holds a value that is not finite");
}

// Gives each channel a buffer of its own, splitting the interleaved components of a built key.
// gridInputs must have set the frame's resolution first, since the cell count comes from the
// frame.
void fillGrid(MirelanFrameData& frame, const std::vector<GridInput>& grid) {
    const std::int64_t n = frame.cellCount();
    for (const GridInput& in : grid) {
        const int components = static_cast<int>(in.key.channels.size());
        for (int c = 0; c < components; ++c) {
            float* buffer = nullptr;
            // Four floats more than there are cells; they are zeroed below so that no
            // uninitialised memory stays in the buffer.
            if (!newArray(buffer, n + 4)) throw std::bad_alloc();
            const float* src = in.values.data();
            // With 3 components, cell 2 of component 1 is src[7]; with one component this is a
            // plain copy.
            for (std::int64_t i = 0; i < n; ++i) buffer[i] = src[i * components + c];
            std::memset(buffer + n, 0, 4 * sizeof(float));
            int k = in.key.channels[c];
            // The frame gets the raw pointer and nothing here frees it. The mask bit is set along
            // with it, because that mask is what selects channels for the encoder and for
            // saveFrame.
            frame.channels[k] = buffer;
            frame.channelsMask |= 1u << k;
        }
    }
}

// Encodes each channel of each group into the frame. The inputs have been checked, so the failures
// left here are reported as a lack of memory.
void fillGroups(MirelanFrameData& frame, const std::vector<GroupInput>& groups,
                const CodecSettings& codec) {
    if (groups.empty()) return;
    // Sized once for all groups, so the group references taken in the loop are not upset by later
    // growth.
    if (!frame.groups.SetSize(static_cast<int>(groups.size()))) throw std::bad_alloc();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const GroupInput& in = groups[g];
        PGroup& group = frame.groups[static_cast<int>(g)];
        group.owner = &frame;
        group.name = in.name.c_str();
        group.kind = in.kind;
        group.count = in.count;
        for (const ParticleInput& c : in.channels) {
            PGroup::ChannelRecord* made = group.recordFor(c.channel);
            if (!made) throw std::bad_alloc();
            PGroup::ChannelRecord& record = *made;
            record.method = c.method;
            // wordsOf gives the 32-bit words per particle, the layout particleValues prepared:
            // three for a position, two for an int64.
            if (!encodeParticleChannel(c.method, PGroup::wordsOf(c.channel), in.count,
                                       static_cast<const char*>(c.values.data()),
                                       record.compressed, codec))
                throw std::bad_alloc();
            group.prtChannelsMask |= 1u << c.channel;
            // The rest of the loop body extends the frame's particle box, which depends on
            // positions alone.
            if (c.channel != PGroup::kPositionChannel) continue;
            const float* p = static_cast<const float*>(c.values.data());
            // The coordinates run x, y, z, so i % 3 is the axis. The count is widened because
            // three times a large count exceeds 32 bits.
            for (std::int64_t i = 0; i < 3 * static_cast<std::int64_t>(in.count); ++i) {
                // An infinite coordinate would stretch the box without limit, so it is left out,
                // though the channel itself keeps it.
                if (!std::isfinite(p[i])) continue;
                float& lo = frame.particleBox[0][i % 3];
                float& hi = frame.particleBox[1][i % 3];
                lo = std::min(lo, p[i]);
                hi = std::max(hi, p[i]);
            }
        }
    }
}

// Checks the plain arguments, converts the arrays into GridInput and GroupInput lists, and then
// fills, encodes and saves with the GIL released. Every refuse() call must stay ahead of the save,
// so that bad input creates no file. Returns the path with the frame number filled in.
std::string writeFrame(const std::string& path, const py::object& channels, const py::object& transform,
                  double time, const py::object& groups, int bits, int passes,
                  const std::string& comment, const py::object& step,
                  const py::object& frameNumber) {
    const std::string ext = fileExtension(path.c_str()).text();
    if (ext != "osk" && ext != "vdb")
        refuse(path + ": the extension must be osk (or vdb, written by the vdblink plug-in)");
    if (bits < 1) refuse("bits must be 1 to 19 (quantised), or 20 or more for raw floats");
    if (passes < 0 || passes > 8) refuse("passes must be 0 to 8");
    if (!std::isfinite(time)) refuse("the time must be finite");

    // An explicit frame_number wins. A pattern has no number of its own and needs one; a plain
    // name supplies the number it contains, or 0.
    int number = 0;
    if (!frameNumber.is_none()) {
        number = frameNumber.cast<int>();
    } else if (hasFramePattern(path.c_str())) {
        refuse(path + " is a frame pattern: give frame_number");
    } else {
        int fromName = frameNumberOfFile(path.c_str());
        number = fromName == kNoFrameNumber ? 0 : fromName;
    }

    // Owned here, so a refusal further down frees the frame and what it holds.
    std::unique_ptr<MirelanFrameData> frame(new MirelanFrameData);
    frame->resetHeader(false);
    frame->frameNumber = number;
    frame->setFrameTime(time);
    if (!step.is_none()) {
        float s = step.cast<float>();
        // Tested as a float: a step of 1e-60 is positive as a double but becomes 0, and is
        // refused.
        if (!std::isfinite(s) || s <= 0) refuse("the step must be a positive time in seconds");
        frame->stepTime = s;
    }
    frame->comment = comment.c_str();
    setTransform(*frame, transform);

    std::vector<GridInput> grid;
    if (!channels.is_none()) {
        if (!py::isinstance<py::dict>(channels)) refuse("channels is a {name or index: array} dict");
        // Writes straight into the frame's resolution, from which fillGrid later gets its cell
        // count.
        grid = gridInputs(channels.cast<py::dict>(), frame->resolution, bits);
    }
    std::vector<GroupInput> groupInputs;
    if (!groups.is_none()) {
        if (!py::isinstance<py::dict>(groups)) refuse("groups is a {name: {channel: array}} dict");
        for (auto item : groups.cast<py::dict>())
            groupInputs.push_back(groupInput(py::str(item.first).cast<std::string>(), item.second, bits));
    }
    if (ext == "vdb" && !groupInputs.empty())
        refuse(path + ": an OpenVDB file holds the grid only, so the particle groups would be "
                      "lost: write them to an osk frame");

    const CodecSettings codec{bits, 0.0f, passes};
    // The actual file name, needed for the existence test, the clean-up and the messages;
    // saveFrame is given the path as it came.
    const CharString name = formatFramePattern(path.c_str(), number, "");
    int result = 0;
    bool existed = false;
    {
        // No Python call may be made in this block. The arrays are read through plain pointers and
        // kept alive by grid and groupInputs, and since they may share the caller's memory, other
        // threads must not change them meanwhile. The GIL comes back when the block ends, also
        // through an exception.
        py::gil_scoped_release unlocked;
        fillGrid(*frame, grid);
        fillGroups(*frame, groupInputs, codec);
        // For vdb the channels are left as the plain float buffers made by fillGrid.
        if (ext == "osk" && !encodeGridChannels(*frame, frame->channelsMask, codec))
            throw std::bad_alloc();
        preparePlugInsFor(path);
        std::error_code ec;
        // Noted before saving, so that a failed save removes a file this call began but does not
        // delete one that was there before.
        existed = fs::exists(fs::u8path(name.text()), ec);
        result = frame->saveFrame(path.c_str(), static_cast<int>(frame->channelsMask));
        if (result != 0 && !existed) fs::remove(fs::u8path(name.text()), ec);
    }
    if (result != 0) {
        // The words osk gives (what keeps a file from being made there), or the plug-in's.
        std::string why = osktool::saveFailure(name.text(), result);
        // Without the plug-in the result code says little, so the message names the places
        // searched for it instead.
        if (ext == "vdb" && !vdbPlugInReady())
            why = "cannot be written: the vdblink plug-in is not loaded (looked in: " +
                  plugInSearchText() + ")";
        throw Failure(kind::writeFailed, name.text(), why);
    }
    return name.text();
}

// The function bound to Python. It adds the path to failures raised by refuse(), which carry none,
// and passes on those that already name one.
std::string write(const std::string& path, const py::object& channels, const py::object& transform,
                  double time, const py::object& groups, int bits, int passes,
                  const std::string& comment, const py::object& step,
                  const py::object& frameNumber) {
    try {
        return writeFrame(path, channels, transform, time, groups, bits, passes, comment, step,
                          frameNumber);
    } catch (const Failure& f) {
        if (!f.path().empty()) throw;
        throw Failure(f.kind(), path, f.reason());
    }
}

}  // namespace

// The default of 16 bits is below kRawBits, so a call that does not set bits quantises the grid
// and refuses NaN and infinite values.
void bindWrite(py::module_& m) {
    m.def("write", &write, py::arg("path"), py::arg("channels") = py::none(),
          py::arg("transform") = py::none(), py::arg("time") = 0.0, py::arg("groups") = py::none(),
          py::arg("bits") = 16, py::arg("passes") = 1, py::arg("comment") = "",
          py::arg("step") = py::none(), py::arg("frame_number") = py::none(), R"doc(
Writes one cache frame from numpy arrays and returns the path written.

    oskloader.write("cache/smoke_0001.osk",
                    channels={"smoke": density, "velocity": vel},   # (nz, ny, nx), (nz, ny, nx, 3)
                    transform=tm, time=1 / 24,
                    groups={"embers": {"position": pos, "id": ids}})

path: an osk file; a frame pattern (smoke_####.osk) is filled with frame_number. A .vdb path is
written as an OpenVDB file by the vdblink plug-in (grid channels only: groups are refused).
channels: {name or index: array}: float arrays of shape (nz, ny, nx), one shape for all;
"velocity" and "colour" take (nz, ny, nx, 3) and store their three channels.
transform: 4x4 (rows 0 to 2 the axis vectors, row 3 the offset, as Frame.transform), 4x3 or 12
values; None is the identity. time and step are in seconds; frame_number defaults to the number
in the file name (0 without one).
groups: {name: {channel: array}}: every group needs "position" (count, 3); other channels are
float (count, components) arrays (velocity, size, age, colour, ...), "id" an integer array of
(count,) or (count, 1). A channel may be given as (array, method) with a storage method 0 to 4
(0 raw, 1 zlib, 2 codec, 3 codec by component, 4 bit planes); the default is 1, which keeps
every bit. A "kind" entry sets the group's kind (0x30000: the velocity comes from the grid).
bits: grid precision, 1 to 19 bits over each channel's range, or 20 or more for raw floats
(methods 2 and 3 of particle channels use it too); passes: differencing passes, 0 to 8.

Arrays of the wrong shape or dtype, and NaN or infinite values where the codec cannot hold them
(below 20 bits), are refused with oskloader.Error (kind 'bad_input') before anything is written;
a write that fails (kind 'write_failed') leaves no new file behind.)doc");
}

}  // namespace oskpy
