// Helpers of the particle tests: groups filled by hand with stored channels, the stored forms
// of the channel methods built independently of the decoder, and a capture of the log.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundations/Log.h"
#include "frame/PGroup.h"
#include "particles/BitPlanes.h"
#include "support/TempDir.h"

namespace osk {
namespace test {

using Group = MirelanFrameData::PGroup;

template <class T>
std::string bytesOf(const std::vector<T>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

template <class T>
std::vector<T> valuesOf(const char* bytes, std::int64_t length) {
    std::vector<T> values(static_cast<std::size_t>(length) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes, values.size() * sizeof(T));
    return values;
}

template <class T>
std::vector<T> decodedValues(Group& group, int channel) {
    auto& decoded = group.recordFor(channel)->decoded;
    return valuesOf<T>(decoded.Data(), decoded.Count());
}

inline std::string zlibPacked(const std::string& bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &length,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 6);
    out.resize(length);
    return out;
}

// A raw single record of the one-dimensional codec: marker, method 0, count, the floats.
inline std::string rawCodecRecord(const std::vector<float>& values) {
    std::string out("\x01\xFC\x00", 3);
    std::int32_t n = static_cast<std::int32_t>(values.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    return out + bytesOf(values);
}

// The bit planes of particle-major words (n particles, `words` words each), bit by bit.
inline std::vector<std::uint32_t> bitPlanesOf(const std::vector<std::uint32_t>& values,
                                              std::int64_t n, int words) {
    const std::int64_t planeWords = (n + 31) / 32;
    std::vector<std::uint32_t> planes(static_cast<std::size_t>(planeWords * words * 32), 0);
    for (std::int64_t i = 0; i < n; ++i)
        for (int k = 0; k < words; ++k)
            for (int b = 0; b < 32; ++b)
                if (values[i * words + k] >> b & 1u)
                    planes[(k * 32 + b) * planeWords + i / 32] |= 1u << (i % 32);
    return planes;
}

inline void store(Group& group, int channel, int method, const std::string& bytes) {
    auto& record = *group.recordFor(channel);
    record.method = method;
    record.compressed.SetSize(static_cast<std::int64_t>(bytes.size()), nullptr, true);
    if (!bytes.empty()) std::memcpy(record.compressed.Data(), bytes.data(), bytes.size());
}

// Everything logged while the object lives.
class LogCapture {
public:
    LogCapture() : path_(dir_.file("particles.log")) { setLogPath(path_.c_str(), true); }
    ~LogCapture() { setLogPath("", false); }
    std::string text() const { return readTextFile(path_); }

private:
    TempDir dir_;
    std::string path_;
};

}  // namespace test
}  // namespace osk
