// oskloader.Group: one particle group of a frame, its channels as numpy arrays that view the
// group's decoded blocks.
#include <cstring>

#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "python/Bindings.h"
#include "python/ChannelKeys.h"
#include "python/Failure.h"
#include "python/FrameViews.h"

namespace oskpy {

namespace {

using PGroup = MirelanFrameData::PGroup;

// These are the results of channelValueType() that channel() tells apart to pick the numpy element
// type; a result that is none of the three is handled like kInt32Values.
constexpr int kFloatValues = 10;
constexpr int kInt64Values = 7;
constexpr int kInt32Values = 6;

// The group pointer points into data that the frame owns, so each PyGroup carries a frame handle
// of its own: Frame.close() drops just the Frame's handle, and groups taken earlier go on working.
// Requests by key pass through keyOf() first, which turns a name or number into a channel index.
class PyGroup {
public:
    PyGroup(FrameHandle frame, PGroup* group) : frame_(std::move(frame)), group_(group) {}

    std::string name() const { return group_->name.text(); }
    py::str displayName() const {
        return textOf(group_->name.text(), static_cast<std::size_t>(group_->name.length()));
    }
    // A stored count below zero is taken as 0, so it cannot reach an array shape or len(), for
    // which Python rejects negative values.
    int count() const { return group_->count > 0 ? group_->count : 0; }
    int kind() const { return group_->kind; }

    int keyOf(const py::handle& key) const {
        if (py::isinstance<py::str>(key)) {
            std::string name = key.cast<std::string>();
            int k = particleChannelOfName(name);
            if (k < 0) throw py::key_error("no particle channel is called '" + name + "'");
            return k;
        }
        // k stays a long long until its range is checked: narrowed to int first, 4294967296 would
        // become 0 and pass for a channel.
        if (long long k; intKey(key, k)) {
            if (k < 0 || k > 31)
                throw py::key_error("particle channel " + std::to_string(k) + " is outside 0..31");
            return static_cast<int>(k);
        }
        throw py::type_error("a particle channel is named by a str or an int");
    }

    // An unknown name or a number outside 0..31 counts as absent, so KeyError alone is caught; a
    // key that is neither a str nor an int still raises TypeError.
    bool has(const py::handle& key) const {
        try {
            return group_->hasParticleChannel(keyOf(key)) != 0;
        } catch (const py::key_error&) {
            return false;
        }
    }

    py::dict channels() const {
        py::dict out;
        // A Python dict keeps insertion order, so the names come out by ascending channel index.
        for (int k = 0; k < PGroup::kChannelCount; ++k)
            if (group_->hasParticleChannel(k)) out[py::str(particleName(k))] = k;
        return out;
    }

    // The checks run from cheap to costly: the key, the channel's presence, its layout, and
    // whether it has data. Decoding starts when all of them have passed and the group has
    // particles.
    py::array channel(const py::handle& key) const {
        int k = keyOf(key);
        if (!group_->hasParticleChannel(k))
            throw py::key_error("group '" + name() + "' has no channel '" + particleName(k) + "'");
        const int words = PGroup::wordsOf(k);
        if (words == 0)
            throw py::key_error("particle channel " + std::to_string(k) + " has no layout");
        const py::ssize_t n = count();
        // A channel can be present without stored data; its values are then computed for this call
        // instead of viewed.
        if (!group_->channelHasData(k)) return gridVelocity();

        py::dtype type = py::dtype::of<std::int32_t>();
        py::ssize_t components = words;
        switch (group_->channelValueType(k)) {
            case kFloatValues:
                type = py::dtype::of<float>();
                break;
            case kInt64Values:
                type = py::dtype::of<std::int64_t>();
                // One int64 fills two 32-bit words, so the word count would give too many
                // components here.
                components = 1;
                break;
            case kInt32Values:
            default:  // words without a value type: handed out as raw 32-bit words
                break;
        }
        // The decoding below asks for particle 0, which an empty group does not have. The empty
        // array still gets the type and component count of a filled one, for instance (0, 3) for
        // three floats.
        if (n == 0) return py::array(type, {py::ssize_t(0), components});
        const char* data = nullptr;
        {
            py::gil_scoped_release unlocked;
            data = group_->particleData(0, k);
        }
        // A non-null pointer alone is not enough: if the block was decoded short, a view of n rows
        // would read past its end, so the decoded length is compared with the length the channel
        // needs.
        if (!data || group_->recordView(k).decoded.Count() < group_->decodedLength(k))
            throw Failure(kind::undecodable, frame_->path(),
                          "channel '" + particleName(k) + "' of group '" + name() +
                              "' cannot be decoded: its data is damaged, or memory ran out");
        // The frame handle goes along with the pointer because the block belongs to the frame and
        // must last as long as the array.
        return viewOf(frame_, data, type, {n, components});
    }

    // A group of the grid-velocity kind that stores no velocity of its own takes it from the
    // frame's grid at each particle's position: a new array, built here.
    py::array gridVelocity() const {
        const int n = count();
        py::array_t<float> out({py::ssize_t(n), py::ssize_t(3)});
        // The raw pointer is fetched while the GIL is still held, as the loop below must not touch
        // Python objects.
        float* dst = out.mutable_data();
        bool ok = true;
        {
            py::gil_scoped_release unlocked;
            // Particle i fills dst[3 * i] to dst[3 * i + 2], so particle 2 writes elements 6 to 8.
            // The first failure ends the loop, and the partly filled array is dropped by the throw
            // below; with no particles the result has shape (0, 3).
            for (int i = 0; i < n && ok; ++i)
                ok = group_->particleValue(i, PGroup::kVelocityChannel, dst + 3 * i) != 0;
        }
        if (!ok)
            throw Failure(kind::undecodable, frame_->path(),
                          "the grid velocity of group '" + name() + "' cannot be had");
        return std::move(out);
    }

    py::object indexOfId(long long id) const {
        int index;
        {
            py::gil_scoped_release unlocked;
            index = group_->indexOfId(id);
        }
        // A negative index means that no particle was found, which Python sees as None, since -1
        // would be a valid index from the end of an array.
        if (index < 0) return py::none();
        return py::int_(index);
    }

    std::uintptr_t bufferAddress(const py::handle& key) const {
        py::array view = channel(key);
        // The capsule as base marks a view of the library's block. Arrays that own their memory,
        // which are the computed velocity and the empty array of a group without particles, have
        // no such base, and their address would dangle once `view` is destroyed on return.
        if (view.base().is_none() || !py::isinstance<py::capsule>(view.base()))
            throw py::key_error("this channel is built on request and has no buffer of the library's");
        return reinterpret_cast<std::uintptr_t>(view.data());
    }

    py::str repr() const {
        return py::str("<oskloader.Group '{}' {} particles, kind 0x{:x}, channels {}>")
            .format(displayName(), count(), static_cast<unsigned>(kind()),
                    py::list(channels().attr("keys")()));
    }

private:
    FrameHandle frame_;  // keeps the group's frame alive
    PGroup* group_;
};

}  // namespace

// Each PyGroup receives the frame handle, so the list stays usable after the Frame is closed.
py::list PyFrame::groups() const {
    py::list out;
    MirelanFrameData& f = data();
    for (int i = 0, n = f.particleGroupCount(); i < n; ++i)
        out.append(PyGroup(handle(), static_cast<PGroup*>(f.particleGroupAt(i))));
    return out;
}

py::object PyFrame::group(const std::string& name) const {
    IMirelanPrtGroup* g = data().particleGroupNamed(name.c_str());
    if (!g) throw py::key_error("the frame has no particle group '" + name + "'");
    // The cast from the interface is not checked at run time: it relies on the frame's groups
    // being PGroup objects.
    return py::cast(PyGroup(handle(), static_cast<PGroup*>(g)));
}

// count() and has() are each bound twice, so that len(group) agrees with group.count and `key in
// group` with group.has(key).
void bindGroup(py::module_& m) {
    py::class_<PyGroup>(m, "Group", R"doc(
One particle group of a frame (Frame.groups, Frame.group(name)). It keeps its frame alive.

group[name or index] is the channel as a read-only numpy array of shape (count, components):
float32 for position, velocity, size, age, colour and the other float channels, int64 for id
(shape (count, 1)), int32 for the integer channels 12 to 14 (and raw 32-bit words for channels
without a value type). Every stored channel is decoded once, on the first request (with the GIL
released), into the particle-major form all five storage methods decode to, and the array views
that block without a copy. The one exception is the velocity of a group of kind 0x30000 that
stores none: it is taken from the frame's grid velocity at each particle's position and comes
as a new array (a copy), built on every request.

Channel names: position, velocity, size, age, colour, id, and p<k> for the others.
)doc")
        .def_property_readonly("name", &PyGroup::displayName, "The group's name.")
        .def_property_readonly("count", &PyGroup::count,
                               "The number of particles (the length of every channel array).")
        .def("__len__", &PyGroup::count)
        .def_property_readonly("kind", &PyGroup::kind,
                               "The group's kind as stored; 0x30000 marks a group that takes its "
                               "velocity from the grid.")
        .def_property_readonly("channels", &PyGroup::channels,
                               "The channels the group has, as {name: index} (decodes nothing).")
        .def("has", &PyGroup::has, py::arg("key"), "True when the group has the channel.")
        .def("__contains__", &PyGroup::has, py::arg("key"))
        .def("__getitem__", &PyGroup::channel, py::arg("key"),
             "The channel as a numpy array (see the class). KeyError when the group has no such "
             "channel; oskloader.Error (kind 'undecodable') when its data cannot be decoded.")
        .def("index_of_id", &PyGroup::indexOfId, py::arg("id"),
             "The index of the particle with this ID, or None when no particle has it (or the "
             "group has no IDs).")
        .def("buffer_address", &PyGroup::bufferAddress, py::arg("key"),
             "The address of the decoded block of a stored channel (decoding it first), for "
             "native code: count x components values, particle-major.")
        .def("__repr__", &PyGroup::repr);
}

}  // namespace oskpy
