// oskloader.Frame: one opened frame, its header and its grid channels as numpy arrays that view
// the library's decoded buffers.
#include <climits>
#include <cstring>

#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "naming/FramePattern.h"
#include "python/Bindings.h"
#include "python/ChannelKeys.h"
#include "python/Failure.h"
#include "python/FrameViews.h"

namespace oskpy {

// A null text becomes an empty string whatever its length says. With "replace", bad bytes don't
// raise, so a null result means Python itself failed and its pending error is passed on.
py::str textOf(const char* text, std::size_t length) {
    PyObject* s = PyUnicode_DecodeUTF8(text ? text : "", static_cast<Py_ssize_t>(text ? length : 0),
                                       "replace");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// Expects `data` in C order for `shape`: the empty stride list makes pybind11 derive the strides
// from the shape, last axis fastest.
py::array viewOf(const FrameHandle& frame, const void* data, const py::dtype& type,
                 std::vector<py::ssize_t> shape) {
    // The capsule owns a heap copy of the handle, which counts as one more owner of the frame; its
    // destructor drops that copy when the last array using it is collected.
    py::capsule owner(new FrameHandle(frame),
                      [](void* p) { delete static_cast<FrameHandle*>(p); });
    // Passing a base is also what makes this a view: without one, pybind11 would copy the data
    // into a new array.
    py::array view(type, std::move(shape), {}, data, owner);
    // An array with a base that is not itself an array starts out writable, so the flag is cleared
    // by hand; otherwise Python code could change the decoded values every other view shares.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

// The gate for reading the frame: data() and decode() go through it, so a closed Frame raises
// ValueError instead of dereferencing a null handle.
const FrameHandle& PyFrame::handle() const {
    if (!frame_) throw py::value_error("the frame is closed");
    return frame_;
}

MirelanFrameData& PyFrame::data() const {
    return handle()->frame();
}

// Resolves the key without looking at the frame, so an existing name or index passes even if this
// frame lacks the channel; present() answers that. A bool is refused by intKey and ends in the
// TypeError, so True is not read as channel 1.
GridKey PyFrame::keyOf(const py::handle& key) const {
    GridKey out;
    if (py::isinstance<py::str>(key)) {
        std::string name = key.cast<std::string>();
        if (!gridKeyOfName(name, out)) throw py::key_error("no grid channel is called '" + name + "'");
    } else if (long long index; intKey(key, index)) {
        // The range is tested on the long long, before narrowing: 4294967300 cast to int would
        // typically become 4 and quietly select another channel.
        if (index < 0 || index > 31 || !gridKeyOfIndex(static_cast<int>(index), out))
            throw py::key_error("grid channel " + std::to_string(index) + " is outside 0..31");
    } else {
        throw py::type_error("a grid channel is named by a str or an int");
    }
    return out;
}

// A built key needs all its components: with channels 4 and 5 but not 6, "velocity" is absent,
// though its first two parts can be read one by one.
bool PyFrame::present(const GridKey& key) const {
    MirelanFrameData& f = data();
    for (int k : key.channels)
        if (!f.hasChannel(k)) return false;
    return true;
}

// Returns one non-null pointer per component, in the order of key.channels, or throws. The
// pointers are borrowed from the frame and keep nothing alive; viewOf() is what ties a buffer to
// its owner.
std::vector<const float*> PyFrame::decode(const GridKey& key) const {
    // Held while the GIL is released: another thread may close this Frame meanwhile.
    FrameHandle keep = handle();
    MirelanFrameData& f = keep->frame();
    // Checked while the GIL is still held, since both the test and the message read this Frame's
    // handle and the error is a Python one.
    if (!present(key))
        throw py::key_error("the frame has no channel '" + key.name + "' (it has: " +
                            channelListText() + ")");
    std::vector<const float*> buffers(key.channels.size(), nullptr);
    {
        py::gil_scoped_release unlocked;
        for (std::size_t i = 0; i < key.channels.size(); ++i)
            buffers[i] = f.channelData(key.channels[i]);
    }
    // One null component fails the whole key, and the message names that component rather than the
    // built key, so a damaged part of "velocity" can be told from the other two.
    for (std::size_t i = 0; i < buffers.size(); ++i)
        if (!buffers[i])
            throw Failure(kind::undecodable, keep->path(),
                          "channel '" + gridName(key.channels[i]) +
                              "' cannot be decoded: its record is damaged, or memory ran out");
    return buffers;
}

std::string PyFrame::channelListText() const {
    std::string out;
    MirelanFrameData& f = data();
    for (int k = 0; k < 32; ++k) {
        if (!f.hasChannel(k)) continue;
        if (!out.empty()) out += ", ";
        out += gridName(k);
    }
    return out.empty() ? "no grid channels" : out;
}

// Reversed because x runs fastest in the buffers while numpy's last axis does in C order: a
// resolution of 4, 3, 2 gives the shape (2, 3, 4).
std::vector<py::ssize_t> PyFrame::gridShape() const {
    const std::int32_t* r = data().resolution;
    return {r[2], r[1], r[0]};
}

// A single channel is returned as a view, a built key as a copy, because its components lie in
// separate buffers and no stride can span them.
py::array PyFrame::channel(const py::handle& key) const {
    GridKey k = keyOf(key);
    std::vector<const float*> buffers = decode(k);
    std::vector<py::ssize_t> shape = gridShape();
    if (!k.built()) return viewOf(handle(), buffers[0], py::dtype::of<float>(), shape);

    // The components interleaved into a new array: cell by cell, x, y, z (or red, green, blue).
    shape.push_back(3);
    // The pointer is taken before the GIL is released, as mutable_data() works on a Python object;
    // the loop below then touches plain memory only.
    py::array_t<float> out(shape);
    float* dst = out.mutable_data();
    const std::int64_t n = data().cellCount();
    {
        py::gil_scoped_release unlocked;
        const float *a = buffers[0], *b = buffers[1], *c = buffers[2];
        // Cell i keeps its place and its components sit side by side. In a 4x3x2 grid, cell (1, 2,
        // 1) is i = 1 + 2 * 4 + 1 * 12 = 21, so its values go to floats 63 to 65, which is out[1,
        // 2, 1].
        for (std::int64_t i = 0; i < n; ++i) {
            dst[3 * i] = a[i];
            dst[3 * i + 1] = b[i];
            dst[3 * i + 2] = c[i];
        }
    }
    return std::move(out);
}

std::uintptr_t PyFrame::bufferAddress(const py::handle& key) const {
    GridKey k = keyOf(key);
    // Refused before decode() is called, so asking for a built key decodes nothing.
    if (k.built()) throw py::key_error("'" + k.name + "' is built on request and has no buffer of the library's");
    return reinterpret_cast<std::uintptr_t>(decode(k)[0]);
}

// A stored number wins over the one in the file name, even if a renamed file now carries another;
// None needs both to be missing.
py::object PyFrame::frameNumber() const {
    MirelanFrameData& f = data();
    if (f.frameNumber != kNoFrameValue) return py::int_(f.frameNumber);
    // A foreign file stores no frame number: take the one its name carries.
    int n = frameNumberOfFile(handle()->path().c_str());
    if (n == kNoFrameNumber) return py::none();
    return py::int_(n);
}

py::array PyFrame::transform() const {
    const float* tm = data().gridTm;
    py::array_t<double> out({4, 4});
    auto m = out.mutable_unchecked<2>();
    // gridTm holds four rows of three floats, so element (3, 1) comes from tm[10]. The missing
    // fourth column is filled in to make the matrix square: 0 in the axis rows, 1 in the offset
    // row.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) m(row, col) = tm[row * 3 + col];
        m(row, 3) = row == 3 ? 1.0 : 0.0;
    }
    return std::move(out);
}

// A Python dict keeps insertion order, so the ascending loop is what yields the documented index
// order.
py::dict PyFrame::channels() const {
    py::dict out;
    MirelanFrameData& f = data();
    for (int k = 0; k < 32; ++k)
        if (f.hasChannel(k)) out[py::str(gridName(k))] = k;
    return out;
}

// Only KeyError turns into False, so "nosuch" or 40 is simply not contained. A key of the wrong
// type still raises TypeError, and a closed frame ValueError.
bool PyFrame::has(const py::handle& key) const {
    try {
        return present(keyOf(key));
    } catch (const py::key_error&) {
        return false;
    }
}

py::str PyFrame::repr() const {
    // Tested first because data() would throw on a closed frame, and printing one in a debugger or
    // traceback should still work.
    if (!frame_) return py::str("<oskloader.Frame (closed)>");
    const std::int32_t* r = data().resolution;
    return py::str("<oskloader.Frame {} {}x{}x{} [{}]>")
        .format(frame_->path(), r[0], r[1], r[2], channelListText());
}

// The temporary PyFrame is moved into the new Python object, so no further reference to the frame
// is left behind here.
py::object frameObject(FrameHandle frame) {
    return py::cast(PyFrame(std::move(frame)));
}

// Getters that go through handle() or data() raise ValueError once the frame is closed. __enter__
// returns the same Python object, and __exit__ takes the exception details as py::args, ignores
// them and returns None, so an exception raised in the with block still propagates.
void bindFrame(py::module_& m) {
    py::class_<PyFrame>(m, "Frame", R"doc(
One frame of a cache, as open() returns it: the header, the grid channels and the particle
groups. A context manager: `with oskloader.open(path) as frame:` closes it at the end.

Grid channels are read with frame[name or index]. For a stored channel this is a read-only
float32 array of shape (nz, ny, nx) that views the library's own decoded buffer, without a
copy: the channel is decoded on the first request (with the GIL released) and kept, and every
later request returns a view of the same buffer. The array keeps the frame's data alive, so it
stays valid after close() and after the Frame itself is gone.

Names are those `osk info` prints: temperature, smoke, speed, vel.x, vel.y, vel.z, red, green,
blue, fuel, wavelet, adv.x, adv.y, adv.z, u, v, w, and ch<k> for the others. Two keys are built
on request instead: "velocity" (vel.x, vel.y, vel.z) and "colour" (red, green, blue) give a new
writable float32 array of shape (nz, ny, nx, 3), a copy. "speed" is decoded when the file stores
it and computed from the velocity otherwise (still a view of the library's buffer).

A grid cell (i, j, k) is frame[name][k, j, i].
)doc")
        .def_property_readonly("path", [](const PyFrame& f) { return f.handle()->path(); },
                               "The file the frame was read from.")
        .def_property_readonly("mapping", [](const PyFrame& f) { return f.handle()->mapping(); },
                               "The channel-mapping string the frame was opened with ('' for an "
                               "osk frame).")
        .def_property_readonly(
            "resolution",
            [](const PyFrame& f) {
                // In x, y, z order, the reverse of the array shapes from gridShape().
                const std::int32_t* r = f.data().resolution;
                return py::make_tuple(r[0], r[1], r[2]);
            },
            "The cell counts (nx, ny, nz). Arrays of grid channels have the shape (nz, ny, nx).")
        .def_property_readonly("transform", &PyFrame::transform, R"doc(
The grid's transform as a 4x4 float64 array: rows 0 to 2 are the axis vectors of one cell step
along x, y and z, row 3 the offset, the last column (0, 0, 0, 1). A cell index (i, j, k) lies at
[i, j, k, 1] @ transform in world space. A new array on every call.)doc")
        .def_property_readonly("time", [](const PyFrame& f) { return f.data().frameTime(); },
                               "The frame's time in seconds (0.0 for an imported foreign frame).")
        .def_property_readonly("step", [](const PyFrame& f) { return f.data().stepTime; },
                               "The time step of the simulation in seconds.")
        .def_property_readonly("frame_number", &PyFrame::frameNumber,
                               "The frame number: stored in an osk frame, taken from the file "
                               "name for a foreign one; None when there is none.")
        .def_property_readonly(
            "comment",
            [](const PyFrame& f) {
                // Goes through textOf() because pybind11's own string conversion raises on bytes
                // that are not UTF-8, which would make the comment unreadable.
                const CharString& c = f.data().comment;
                return textOf(c.text(), static_cast<std::size_t>(c.length()));
            },
            "The free text stored with the frame.")
        .def_property_readonly("channels", &PyFrame::channels,
                               "The grid channels the frame can produce, as {name: index} in "
                               "index order (reading this decodes nothing).")
        .def("has", &PyFrame::has, py::arg("key"),
             "True when the frame can produce the channel (a name, an index, 'velocity' or "
             "'colour'); decodes nothing.")
        .def("__contains__", &PyFrame::has, py::arg("key"))
        .def("__getitem__", &PyFrame::channel, py::arg("key"),
             "The grid channel as a numpy array (see the class). KeyError when the frame has no "
             "such channel; oskloader.Error (kind 'undecodable') when its record cannot be "
             "decoded.")
        .def("buffer_address", &PyFrame::bufferAddress, py::arg("key"),
             "The address of the library's decoded buffer of a stored channel (decoding it "
             "first), for handing to native code: nx * ny * nz float32 values, x fastest. It "
             "stays valid while the frame or any view of it lives.")
        .def_property_readonly("groups", &PyFrame::groups,
                               "The particle groups that have positions, in file order, as a "
                               "list of Group.")
        .def("group", &PyFrame::group, py::arg("name"),
             "The first particle group of this name (groups without positions included); "
             "KeyError when there is none.")
        .def("close", &PyFrame::close,
             "Gives the frame back. Arrays and groups taken from it stay valid; the Frame itself "
             "can no longer be read (ValueError).")
        .def_property_readonly("closed", [](const PyFrame& f) { return f.closed(); },
                               "True after close().")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PyFrame& f, py::args) { f.close(); })
        .def("__repr__", &PyFrame::repr);
}

}  // namespace oskpy
