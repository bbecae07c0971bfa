// oskloader.Sequence: the frames of a frame pattern or a directory, opened by number, with the
// next frames read ahead on a thread of the sequence's own.
#include <pybind11/stl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/MirelanFrame.h"
#include "python/Bindings.h"
#include "python/ChannelKeys.h"
#include "python/Failure.h"
#include "python/SequenceFrames.h"

namespace oskpy {

namespace {

// One frame read ahead: done once the worker has read it (or failed to).
struct ReadAhead {
    // The worker fills frame or failure without holding the lock and then sets done under it, so
    // the other two fields may be read once done has been seen true under the lock.
    bool done = false;
    FrameHandle frame;
    std::unique_ptr<Failure> failure;
};

// The sequence itself, without Python: it runs on the worker thread as well.
//
// The worker reads the frames of the window (the `depth` frames after the last one asked for)
// in frame order. A frame asked for is taken from the window when it is there (waiting for it
// when it is being read), else read on the caller's thread. Frames that leave the window are
// dropped.
class SequenceReader {
public:
    SequenceReader(SequenceFiles files, std::string mapping, bool useDefaultMapping, int depth,
                   std::vector<int> decode)
        : files_(std::move(files)),
          mapping_(std::move(mapping)),
          useDefaultMapping_(useDefaultMapping),
          depth_(depth),
          decode_(std::move(decode)) {
        // The numbers are taken from the member, as the parameter has been moved from. They must
        // be ascending, since moveWindow() searches them with upper_bound.
        for (const auto& f : files_.files) numbers_.push_back(f.first);
    }
    // A std::thread destroyed while still joinable ends the process, so the worker is joined here
    // even if close() was not called.
    ~SequenceReader() { stop(); }
    SequenceReader(const SequenceReader&) = delete;
    SequenceReader& operator=(const SequenceReader&) = delete;

    const SequenceFiles& files() const { return files_; }
    const std::vector<int>& numbers() const { return numbers_; }

    // Frame n, which the sequence holds. Call without the GIL.
    FrameHandle frame(int n) {
        // Shared ownership lets the entry outlive its place in the window: it is erased below
        // while the worker may still be filling it.
        std::shared_ptr<ReadAhead> ahead;
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (stopped_) throw Failure(kind::badInput, files_.pattern, "the sequence is closed");
            auto it = window_.find(n);
            if (it != window_.end()) {
                ahead = it->second;
                // A frame is handed out from the window once; asking for the same number again
                // reads the file anew.
                window_.erase(it);
            }
            queue_.erase(std::remove(queue_.begin(), queue_.end(), n), queue_.end());
            // The window moves before the wait, so the worker finds the next frames queued as soon
            // as it finishes the current one.
            moveWindow(n);
            // Waiting gives up the lock, which the worker needs in order to set done. A stop() in
            // the meantime does not strand the caller, because the worker finishes the frame it is
            // reading before it looks at stopped_.
            if (ahead) changed_.wait(hold, [&] { return ahead->done; });
        }
        // The read happens outside the lock, so the worker can read the following frames at the
        // same time. With a depth of 0 the window stays empty and each request ends up here.
        if (!ahead) return read(n);
        if (ahead->failure) throw *ahead->failure;
        return ahead->frame;
    }

    // Can be called again after it has finished: the worker is then no longer joinable and the
    // containers are empty. A read in progress is not interrupted, so the call may take as long as
    // reading one frame.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopped_ = true;
            queue_.clear();
        }
        changed_.notify_all();
        // The join must be done without the lock, because the worker takes it to finish its frame
        // and to see stopped_.
        if (worker_.joinable()) worker_.join();
        std::lock_guard<std::mutex> hold(lock_);
        window_.clear();
    }

private:
    // Runs on the worker and on callers' threads without the lock, which is possible because it
    // uses const members only.
    FrameHandle read(int n) const {
        FrameHandle frame = FrameRef::open(files_.files.at(n), mapping_, useDefaultMapping_);
        // The call is made for its effect, so that the channel is decoded by the time the frame is
        // handed out; the result is not looked at here.
        for (int k : decode_) frame->frame().channelData(k);
        return frame;
    }

    // Lock held. The window becomes the `depth` frames after n; the worker is woken for those
    // not read yet.
    void moveWindow(int n) {
        if (depth_ <= 0) return;
        // The window counts frames that exist, not numbers. With frames 1, 2, 5, 6, 9 and a depth
        // of 2, asking for 2 makes wanted {5, 6}; asking for 6 leaves one frame after it, so
        // wanted is {9}; asking for 9 makes it empty.
        auto at = std::upper_bound(numbers_.begin(), numbers_.end(), n);
        std::vector<int> wanted(at, at + std::min<std::ptrdiff_t>(depth_, numbers_.end() - at));
        // An entry may be erased while the worker is still reading it; the worker holds its own
        // pointer, and the finished frame is freed when that goes.
        for (auto it = window_.begin(); it != window_.end();)
            it = std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()
                     ? window_.erase(it)
                     : std::next(it);
        queue_.clear();
        // Frames in the window, whether read or being read, are not queued again. With the frames
        // above and 5 taken from the window {5, 6}, wanted is {6, 9}: 6 stays and 9 alone is
        // queued.
        for (int m : wanted)
            if (!window_.count(m)) queue_.push_back(m);
        // The thread starts when there is first something to read ahead, so a sequence with
        // prefetch=0 has none. Once started it stays joinable until stop(), which keeps a second
        // one from being made.
        if (!queue_.empty() && !worker_.joinable()) worker_ = std::thread([this] { work(); });
        changed_.notify_all();
    }

    // The lock is held throughout except during the read itself.
    void work() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [&] { return stopped_ || !queue_.empty(); });
            if (stopped_) return;
            int n = queue_.front();
            queue_.pop_front();
            auto ahead = std::make_shared<ReadAhead>();
            // The entry goes into the window before the lock is released, so a caller who asks for
            // this frame during the read finds it and waits instead of reading the file a second
            // time.
            window_[n] = ahead;
            hold.unlock();
            // An exception that left the thread's function would end the process. It is stored
            // instead and thrown by frame() on the thread that asks for this frame; if nobody
            // does, it is dropped with the entry.
            try {
                ahead->frame = read(n);
            } catch (const Failure& f) {
                ahead->failure.reset(new Failure(f));
            } catch (const std::exception& e) {
                ahead->failure.reset(new Failure(kind::broken, files_.files.at(n), e.what()));
            }
            hold.lock();
            // Setting done under the lock keeps a caller from missing the wake-up between testing
            // the flag and going to sleep.
            ahead->done = true;
            changed_.notify_all();
        }
    }

    // The const members, and numbers_ after construction, are read by both threads without the
    // lock; window_, queue_, stopped_ and the done flags need it.
    const SequenceFiles files_;
    const std::string mapping_;
    const bool useDefaultMapping_;
    const int depth_;
    const std::vector<int> decode_;
    std::vector<int> numbers_;

    std::mutex lock_;
    // Both the idle worker and callers waiting for a frame sleep on this one condition, so it is
    // signalled with notify_all: notify_one could wake the wrong one.
    std::condition_variable changed_;
    std::map<int, std::shared_ptr<ReadAhead>> window_;  // being read or read
    std::deque<int> queue_;                             // to be read, in order
    std::thread worker_;
    bool stopped_ = false;
};

// Sequences still open when the interpreter exits are stopped first: their workers must not
// outlive the library's process-wide state.
std::mutex gOpenLock;
// Weak pointers, so that this list does not keep a sequence alive that Python has dropped.
std::vector<std::weak_ptr<SequenceReader>> gOpen;

void stopOpenSequences() {
    std::vector<std::shared_ptr<SequenceReader>> open;
    {
        std::lock_guard<std::mutex> hold(gOpenLock);
        for (auto& weak : gOpen)
            if (auto reader = weak.lock()) open.push_back(reader);
        gOpen.clear();
    }
    // The readers are stopped after gOpenLock is released, since each stop may wait for a whole
    // frame to be read; the shared pointers keep them alive until then.
    for (auto& reader : open) reader->stop();
}

// The Python face of a SequenceReader: it checks arguments and frame numbers with the GIL held and
// releases it for searching, reading and stopping.
class PySequence {
public:
    PySequence(const std::string& target, const py::object& mapping, int prefetch,
               const std::vector<std::string>& decode) {
        if (prefetch < 0) throw py::value_error("prefetch is a number of frames, 0 or more");
        std::vector<int> channels;
        for (const std::string& name : decode) {
            GridKey key;
            if (!gridKeyOfName(name, key))
                throw py::key_error("no grid channel is called '" + name + "'");
            // One name can stand for several stored channels, and all of them are added.
            channels.insert(channels.end(), key.channels.begin(), key.channels.end());
        }
        std::string text;
        if (!mapping.is_none()) text = mappingText(mapping);
        SequenceFiles files;
        {
            py::gil_scoped_release unlocked;
            files = findSequence(target);
        }
        // Whether a mapping was given is passed separately, because None and an empty string both
        // leave text empty.
        reader_ = std::make_shared<SequenceReader>(std::move(files), text, mapping.is_none(),
                                                   prefetch, std::move(channels));
        std::lock_guard<std::mutex> hold(gOpenLock);
        // Entries of sequences that are gone are cleared out at each construction, so the list
        // does not grow with the number of sequences ever made.
        gOpen.erase(std::remove_if(gOpen.begin(), gOpen.end(),
                                   [](const std::weak_ptr<SequenceReader>& w) { return w.expired(); }),
                    gOpen.end());
        gOpen.push_back(reader_);
    }

    // Held by each caller while it uses it: another thread may close the Sequence meanwhile.
    std::shared_ptr<SequenceReader> reader() const {
        if (!reader_) throw py::value_error("the sequence is closed");
        return reader_;
    }

    py::object get(int n) const {
        // This copy keeps the reader alive while the GIL is released below, when another thread
        // may call close().
        std::shared_ptr<SequenceReader> keep = reader();
        SequenceReader& r = *keep;
        // SequenceReader::frame() expects a number the sequence holds, so others are refused here.
        // With frames 1, 2 and 5, number 3 is reported as missing and 7 as outside.
        if (!r.files().files.count(n)) {
            const std::vector<int>& numbers = r.numbers();
            bool inside = n > numbers.front() && n < numbers.back();
            throw py::key_error("frame " + std::to_string(n) +
                                (inside ? " is missing from " : " is outside ") +
                                r.files().pattern);
        }
        FrameHandle frame;
        {
            py::gil_scoped_release unlocked;
            frame = r.frame(n);
        }
        return frameObject(std::move(frame));
    }

    std::vector<int> missing() const {
        const std::vector<int>& numbers = reader()->numbers();
        std::vector<int> out;
        // Walks the gaps between neighbours: 1, 2, 5 gives 3 and 4. The counter is a long long so
        // that adding 1 to the largest int cannot overflow.
        for (std::size_t i = 1; i < numbers.size(); ++i)
            for (long long n = numbers[i - 1] + 1LL; n < numbers[i]; ++n)
                out.push_back(static_cast<int>(n));
        return out;
    }

    void close() {
        if (!reader_) return;
        // The pointer is moved out while the GIL is held, so other threads see the sequence as
        // closed at once; the GIL is then released because stop() waits for the worker.
        std::shared_ptr<SequenceReader> reader = std::move(reader_);
        py::gil_scoped_release unlocked;
        reader->stop();
    }

    std::shared_ptr<SequenceReader> reader_;
};

// The raw pointer stays valid because keep holds the Python object that owns the PySequence. next
// is a position in the list of frame numbers, not a frame number.
struct PySequenceIterator {
    const PySequence* sequence;
    py::object keep;  // the Sequence, alive while it is iterated
    std::size_t next = 0;
};

}  // namespace

void bindSequence(py::module_& m) {
    py::class_<PySequence>(m, "Sequence", R"doc(
The frames of a frame pattern or of a directory.

    seq = oskloader.Sequence("cache/smoke_####.osk", prefetch=2)
    for frame in seq:                    # in frame order, missing frames skipped
        total = frame["smoke"].sum()

target: a frame pattern (placeholders: a run of '#', %04d, <frame04>) or a directory that holds
one sequence of osk, vdb or f3d frames. mapping: as for open(), for foreign frames. prefetch=k
reads the k frames after the one last asked for on a background thread while the caller works
on the current one; decode names grid channels (e.g. ["smoke"]) that the background thread
decodes as well. seq[n] opens frame number n (a frame number, not a position). A context
manager; close() stops the background thread and drops the frames read ahead.

Raises oskloader.Error when the target is neither a pattern nor a directory, when a directory
holds no sequence or several (they are named), or when no frame matches.)doc")
        .def(py::init<const std::string&, const py::object&, int, const std::vector<std::string>&>(),
             py::arg("target"), py::arg("mapping") = py::none(), py::arg("prefetch") = 0,
             py::arg("decode") = std::vector<std::string>())
        .def_property_readonly("pattern", [](const PySequence& s) { return s.reader()->files().pattern; },
                               "The frame pattern of the sequence.")
        .def_property_readonly("frames", [](const PySequence& s) { return s.reader()->numbers(); },
                               "The frame numbers present, in order.")
        .def_property_readonly("missing", &PySequence::missing,
                               "The frame numbers between the first and the last that have no "
                               "file, in order.")
        .def("path", [](const PySequence& s, int n) {
                 auto it = s.reader()->files().files.find(n);
                 if (it == s.reader()->files().files.end())
                     throw py::key_error("frame " + std::to_string(n) + " is not in the sequence");
                 return it->second;
             }, py::arg("n"), "The file of frame n.")
        .def("__len__", [](const PySequence& s) { return s.reader()->numbers().size(); })
        .def("__contains__", [](const PySequence& s, int n) { return s.reader()->files().files.count(n) > 0; })
        .def("__getitem__", &PySequence::get, py::arg("n"),
             "Opens frame number n and returns its Frame; KeyError when the sequence has no "
             "such frame (missing, or outside it), oskloader.Error when it cannot be read.")
        .def("__iter__", [](py::object self) {
            // Each call makes a new iterator with its own position, so nested loops over one
            // sequence do not disturb each other.
            return PySequenceIterator{&self.cast<const PySequence&>(), self};
        })
        .def("close", &PySequence::close, "Stops reading ahead and drops the frames read ahead.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PySequence& s, py::args) { s.close(); })
        .def("__repr__", [](const PySequence& s) {
            // reader_ is tested directly because reader() would throw, and printing a closed
            // sequence should still work.
            if (!s.reader_) return std::string("<oskloader.Sequence (closed)>");
            return "<oskloader.Sequence " + s.reader()->files().pattern + ", " +
                   std::to_string(s.reader()->numbers().size()) + " frames>";
        });

    py::class_<PySequenceIterator>(m, "_SequenceIterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](PySequenceIterator& it) {
            // The reader is fetched anew at each step, so closing the sequence inside a loop makes
            // the next step raise ValueError.
            const std::vector<int>& numbers = it.sequence->reader()->numbers();
            if (it.next >= numbers.size()) throw py::stop_iteration();
            // The position advances before the frame is opened, so after a frame that fails to
            // open the next call goes on to the one behind it.
            return it.sequence->get(numbers[it.next++]);
        });

    // Functions registered with atexit run while the interpreter is still whole, before static
    // objects such as gOpen are destroyed.
    py::module_::import("atexit").attr("register")(py::cpp_function(&stopOpenSequences));
}

}  // namespace oskpy
