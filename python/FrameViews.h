// The C++ side of oskloader.Frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "python/Bindings.h"
#include "python/ChannelKeys.h"

class MirelanFrameData;

namespace oskpy {

class PyFrame {
public:
    explicit PyFrame(FrameHandle frame) : frame_(std::move(frame)) {}

    // The frame; ValueError once closed.
    const FrameHandle& handle() const;
    MirelanFrameData& data() const;
    void close() { frame_.reset(); }
    bool closed() const { return !frame_; }

    py::array channel(const py::handle& key) const;
    std::uintptr_t bufferAddress(const py::handle& key) const;
    bool has(const py::handle& key) const;
    py::dict channels() const;
    py::array transform() const;
    py::object frameNumber() const;
    py::list groups() const;    // GroupViews.cpp
    py::object group(const std::string& name) const;  // GroupViews.cpp
    py::str repr() const;

private:
    GridKey keyOf(const py::handle& key) const;
    bool present(const GridKey& key) const;
    // The decoded buffers of the key's channels, decoded without the GIL.
    std::vector<const float*> decode(const GridKey& key) const;
    std::vector<py::ssize_t> gridShape() const;
    std::string channelListText() const;

    FrameHandle frame_;
};

}  // namespace oskpy
