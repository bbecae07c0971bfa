// The Python module oskloader: frames of fluid caches as numpy arrays without copies, sequences
// of frames, and writing cache frames from numpy.
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "foreign/ForeignChannels.h"
#include "foreign/MappingString.h"
#include "jobs/TaskPool.h"
#include "python/Bindings.h"
#include "python/ChannelKeys.h"
#include "python/Failure.h"
#include "python/PlugIns.h"

namespace oskpy {

// A mapping given as {grid name: channel name or index} becomes a mapping string.
std::string mappingText(const py::handle& mapping) {
    // A string is passed on as it is, without being parsed here; a dict is checked entry by entry,
    // so a wrong channel is reported together with its grid's name.
    if (py::isinstance<py::str>(mapping)) return mapping.cast<std::string>();
    if (!py::isinstance<py::dict>(mapping))
        throw py::type_error("mapping is a mapping string or a {grid name: channel} dict");
    GridMappingList list;
    for (auto item : mapping.cast<py::dict>()) {
        std::string grid = py::str(item.first).cast<std::string>();
        GridKey key;
        long long index = -1;
        // A channel may be given by name or by number. The range test comes before the cast to
        // int, so a large number cannot wrap into 0..31, and index keeps its -1 when the value is
        // not an integer.
        bool known = py::isinstance<py::str>(item.second)
                         ? gridKeyOfName(item.second.cast<std::string>(), key)
                         : intKey(item.second, index) && index >= 0 && index <= 31 &&
                               gridKeyOfIndex(static_cast<int>(index), key);
        // A mapping entry holds one channel, so a key that is built rather than stored is refused
        // even though its name is known.
        if (!known || key.built())
            throw py::value_error("grid '" + grid + "' is mapped to no single grid channel");
        // The list grows by one for each entry, so the old count is the index of the new last
        // element: with two entries present, at is 2 and the size becomes 3.
        int at = list.Count();
        if (!list.SetSize(at + 1)) throw std::bad_alloc();
        list[at] = CacheIO::GridMapping(grid.c_str(), key.channels[0]);
    }
    CharString text;
    composeMappingString(list, text);
    return text.text();
}

namespace {

const char* const kModuleDoc = R"doc(
Frames of fluid-simulation caches as numpy arrays.

    import oskloader
    with oskloader.open("cache/smoke_0012.osk") as frame:
        smoke = frame["smoke"]          # float32 (nz, ny, nx), a view of the decoded buffer
        embers = frame.group("embers")["position"]   # float32 (count, 3)

open() reads one frame (an osk file, or an OpenVDB or Field3D file through the companion
plug-ins) and returns a Frame; Sequence walks the frames of a frame pattern or a directory, with
frames read ahead in the background; write() makes an osk frame from numpy arrays.

Arrays of stored channels view the library's own buffers: no copy is made, they are read-only,
and they keep their frame's data alive. Decoding releases the GIL, so threads that read channels
of different frames run in parallel.

One request is decoded on every logical processor: importing the module gives the library its
pool of threads (idle threads sleep), unless the environment variable OSKLOADER_THREADS, read
when the module is first imported, sets the number of threads that work on one request
(OSKLOADER_THREADS=1: on the calling thread alone). thread_count() tells how many there are.

Failures with a file raise oskloader.Error, whose `kind` says what went wrong in one word (for
code that branches on it) and whose `reason` says it in words.
)doc";

// The Error class, made in Python so that it is a plain Exception subclass with attributes.
const char* const kErrorSource = R"py(
class Error(Exception):
    """What went wrong with a cache file.

    str(error) is "<path>: <reason>". Attributes:
      kind    a stable word: not_found, not_a_file, permission_denied, unknown_format,
              truncated, broken, plugin_missing, no_mapping, import_failed, undecodable,
              bad_input, write_failed
      path    the file concerned ('' when there is none)
      reason  what went wrong, in words
    """

    def __init__(self, message, kind="", path="", reason=""):
        super().__init__(message)
        self.kind = kind
        self.path = path
        self.reason = reason
)py";

// This is a plain handle rather than a py::object, because a static object would drop its
// reference in a destructor that can run after the interpreter has gone.
py::handle gErrorClass;

// An instance is built by calling the class, so that kind, path and reason are set as attributes;
// setting the error from the message alone would leave them empty. The borrowed wrapper takes a
// reference of its own and leaves the global one untouched. The GIL must be held.
void raise(const Failure& f) {
    py::object error = py::reinterpret_borrow<py::object>(gErrorClass)(
        f.what(), f.kind(), f.path(), f.reason());
    PyErr_SetObject(gErrorClass.ptr(), error.ptr());
}

// The work falls into three steps around the GIL: the mapping is read from Python objects while it
// is held, the file is read without it, and the Frame object is made after it is held again. A
// Failure thrown in the middle step takes the GIL back during unwinding, before it is translated
// for Python.
py::object open(const std::string& path, const py::object& mapping) {
    // None and an empty string both give an empty text, so this flag alone tells "use the proposed
    // mapping" from "the caller gave a mapping".
    bool useDefault = mapping.is_none();
    std::string text = useDefault ? std::string() : mappingText(mapping);
    FrameHandle frame;
    {
        py::gil_scoped_release unlocked;
        frame = FrameRef::open(path, text, useDefault);
    }
    return frameObject(std::move(frame));
}

py::list foreignChannels(const std::string& path) {
    ChannelList grids;
    {
        py::gil_scoped_release unlocked;
        // Plug-ins must be in place before the grids are listed, because without them a foreign
        // file yields an empty list.
        preparePlugInsFor(path);
        listForeignChannels(path.c_str(), grids);
    }
    py::list out;
    // The tuples are Python objects, so they are built after the block that released the GIL has
    // ended.
    for (int i = 0; i < grids.Count(); ++i)
        out.append(py::make_tuple(textOf(grids[i].name.text(),
                                         static_cast<std::size_t>(grids[i].name.length())),
                                  grids[i].flag != 0));
    return out;
}

py::dict loadPlugins(const py::object& directories, const py::object& suffix, int axisMode) {
    std::string dirs;
    // The test for a str comes first because a str can be iterated too: "/a" would otherwise be
    // taken apart into "/" and "a". A list such as ["a", "b"] becomes "a;b", while None and an
    // empty list both leave the text empty, which selects the default directories.
    if (py::isinstance<py::str>(directories)) {
        dirs = directories.cast<std::string>();
    } else if (!directories.is_none()) {
        for (auto d : directories) {
            if (!dirs.empty()) dirs += ';';
            dirs += py::str(d).cast<std::string>();
        }
    }
    // The text lives in this function so that the pointer taken from it below stays valid through
    // the load. None is passed on as a null pointer, which keeps it distinct from an empty suffix.
    std::string suffixText = suffix.is_none() ? "" : suffix.cast<std::string>();
    PlugInState state;
    {
        py::gil_scoped_release unlocked;
        state = loadPlugInsFrom(dirs, suffix.is_none() ? nullptr : suffixText.c_str(), axisMode);
    }
    py::dict out;
    out["f3dlink"] = state.f3dlink;
    out["vdblink"] = state.vdblink;
    return out;
}

}  // namespace

}  // namespace oskpy

PYBIND11_MODULE(oskloader, m) {
    using namespace oskpy;
    m.doc() = kModuleDoc;
    // Zoned records, the parts of one request and new buffers' first touch on every processor.
    osk::jobs::installDefaultProcessThreads();

    // The class source runs in a namespace of its own, so nothing but Error reaches the module.
    // The builtins supply Exception and super, and __name__ becomes the class's __module__, which
    // makes tracebacks show oskloader.Error.
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "oskloader";
    py::exec(kErrorSource, scope);
    py::object errorClass = scope["Error"];
    // The attribute has to be set before the release below, which leaves errorClass null.
    m.attr("Error") = errorClass;
    gErrorClass = errorClass.release();  // lives as long as the process
    // Exceptions other than Failure leave this function again, and pybind11 then offers them to
    // the translators registered earlier, so py::key_error and std::bad_alloc keep their usual
    // Python types.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Failure& f) {
            raise(f);
        }
    });

    bindFrame(m);
    bindGroup(m);
    bindSequence(m);
    bindWrite(m);

    // The default of None for mapping is what selects the proposed mapping in open().
    m.def("open", &open, py::arg("path"), py::arg("mapping") = py::none(), R"doc(
Reads one frame and returns it as a Frame.

path: an osk file, or an OpenVDB (.vdb) or Field3D (.f3d) file, read through its companion
plug-in (loaded from the default directories on first use; see load_plugins).
mapping: for a foreign file, which grid feeds which channel: a mapping string such as
"2,density;4,vel.x;" or a dict {"density": "smoke", "vel.x": 4}. None takes the mapping
proposed for the file (default_mapping). An osk file ignores it.

Every call reads the file anew. Raises oskloader.Error with the reason: not_found, not_a_file,
permission_denied, unknown_format, truncated, broken (with the reader's message),
plugin_missing, no_mapping (no grid maps to a channel), import_failed.)doc");

    m.def("foreign_channels", &foreignChannels, py::arg("path"), R"doc(
The grids of an OpenVDB or Field3D file (or of every frame a frame pattern names), as a list of
(name, flag) in order of first appearance; a set flag keeps a grid from being proposed as smoke.
Empty for an osk file, a missing file or a missing plug-in.)doc");

    m.def(
        "default_mapping",
        [](const std::string& path) {
            // The GIL is taken back when the lambda returns, before pybind11 turns the resulting
            // std::string into a Python str.
            py::gil_scoped_release unlocked;
            return defaultMappingOf(path);
        },
        py::arg("path"), R"doc(
The channel-mapping string the library proposes for a file from its grid names, as open() uses
it when no mapping is given: "2,density;4,vel.x;..." ('' for an osk file, or when no grid is
known).)doc");

    // With no arguments this performs the same load that the first foreign file would trigger, so
    // a program can call it early to learn which plug-ins are ready.
    m.def("load_plugins", &loadPlugins, py::arg("directories") = py::none(),
          py::arg("suffix") = py::none(), py::arg("axis_mode") = 0, R"doc(
Loads the companion plug-ins (f3dlink, vdblink) and returns {"f3dlink": ready, "vdblink":
ready}.

directories: a ';'-separated string or a list of directories; None looks where the library does
without a path list ($OSKLOADER_PLUGINS, the plug-in folder installed next to the module, the
build tree's folders, the system's library search). suffix: the plug-ins' file-name suffix
(vdblink_<suffix>.so). axis_mode: 1 turns imported OpenVDB frames, 2 Field3D frames. A plug-in
once loaded stays loaded. Without a call, the first foreign file loads them from the default
directories.)doc");

    m.def(
        "thread_count", [] { return osk::jobs::parallelThreads(); }, R"doc(
The number of threads that decode one request, the caller's included: one per logical
processor, or what OSKLOADER_THREADS set when the module was imported (1: the caller alone).)doc");

    m.def("grid_channel_name", &gridName, py::arg("index"),
          "The name of grid channel 0..31, as frame[...] takes it.");
    m.def("particle_channel_name", &particleName, py::arg("index"),
          "The name of particle channel 0..31, as group[...] takes it.");
}
