#include "cachefile/CodecRecord.h"

#include <climits>
#include <cstring>

bool appendBytes(ByteArray& out, const void* bytes, std::int64_t n) {
    if (n <= 0) return true;
    std::int64_t at = out.Count();
    if (!out.SetSize(at + n)) return false;
    std::memcpy(out.Data() + at, bytes, static_cast<std::size_t>(n));
    return true;
}

template <int N>
bool encodeCodecRecord(const float* values, const std::int32_t (&dims)[N],
                       const CodecSettings& settings, ByteArray& out) {
    (void)settings;
    out.SetSize(0);
    std::int64_t total = 1;
    for (int a = 0; a < N; ++a) total *= dims[a] > 0 ? dims[a] : 0;
    if (total > INT32_MAX / 4) return false;
    // Raw form: marker, method 0, count, the floats.
    const unsigned char head[3] = {0x01, 0xFC, 0x00};
    std::int32_t count = static_cast<std::int32_t>(total);
    if (!appendBytes(out, head, 3) || !appendBytes(out, &count, 4) ||
        !appendBytes(out, values, total * 4)) {
        out.SetSize(0);
        return false;
    }
    return true;
}

template bool encodeCodecRecord<1>(const float*, const std::int32_t (&)[1], const CodecSettings&,
                                   ByteArray&);
template bool encodeCodecRecord<3>(const float*, const std::int32_t (&)[3], const CodecSettings&,
                                   ByteArray&);
