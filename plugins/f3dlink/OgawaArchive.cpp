/*
 * Reads an Ogawa file's tree by reference, one group or data object per call, holding offsets and
 * sizes against the file's length. open must succeed first, since it sets the size, the root and
 * the reference budget that the other methods rely on. children spends that budget, and object
 * reads go through readBytes, which serves small requests from a cached window and large ones from
 * the stream. The window, the stream position and the budget are shared state, so one archive
 * cannot serve two threads at once.
 */
#include "OgawaArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Results.h"

namespace f3d {

namespace {

constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kWindowBytes = 64 * 1024;

std::uint64_t littleEndian64(const unsigned char* b) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

}  // namespace

int OgawaArchive::open(const char* fileName) {
    in_.open(fileName, std::ios_base::in | std::ios_base::binary);
    if (!in_) return kCannotOpen;
    in_.seekg(0, std::ios_base::end);
    const std::streamoff end = in_.tellg();
    if (end < 0) return kCannotOpen;
    size_ = static_cast<std::uint64_t>(end);
    unsigned char header[kHeaderBytes];
    if (size_ < kHeaderBytes || !readBytes(0, kHeaderBytes, header)) return kDamaged;
    if (std::memcmp(header, "Ogawa", 5) != 0) return kDamaged;
    if (header[5] != 0xFF) return kDamaged;  // the writer never finished the file
    if (header[6] != 0 || header[7] != 1) return kDamaged;
    root_ = littleEndian64(header + 8);
    // The root must be a stored group: reference 0, the empty group that children accepts, fails
    // here. size_ is at least 16 by now, so size_ - 8 cannot wrap.
    if (root_ < kHeaderBytes || !isGroup(root_) || root_ > size_ - 8) return kDamaged;
    // Every stored reference takes 8 bytes of the file, so one walk of the tree reads at most
    // size / 8 of them; an import walks parts of it a second time. More means the file points
    // at its groups over and over.
    referencesLeft_ = size_ / 2 + 1024;
    return kOk;
}

bool OgawaArchive::readFile(std::uint64_t position, std::uint64_t size, void* out) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()))
        return false;
    // An earlier failed read leaves the stream's error bits set, and the read below would then
    // fail too, so they are cleared first.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(position), std::ios_base::beg);
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<bool>(in_);
}

bool OgawaArchive::readBytes(std::uint64_t position, std::uint64_t size, void* out) {
    if (position > size_ || size > size_ - position) return false;
    if (size == 0) return true;
    if (size > kWindowBytes / 4) return readFile(position, size, out);
    if (position < windowStart_ || position + size > windowStart_ + window_.size()) {
        // The window starts at the 4096 boundary at or below position: for position 10000 it
        // starts at 8192 and the bytes lie at offset 1808. At most 4095 bytes precede the request,
        // which is at most 16384 long, so 65536 bytes cover it.
        const std::uint64_t start = position & ~std::uint64_t(4095);
        const std::uint64_t bytes = std::min<std::uint64_t>(kWindowBytes, size_ - start);
        window_.resize(static_cast<std::size_t>(bytes));
        if (!readFile(start, bytes, window_.data())) {
            // The failed read may have overwritten the buffer, so it is emptied; otherwise
            // windowStart_ would still vouch for the old bytes.
            window_.clear();
            return false;
        }
        windowStart_ = start;
    }
    std::memcpy(out, window_.data() + (position - windowStart_), static_cast<std::size_t>(size));
    return true;
}

bool OgawaArchive::readU64(std::uint64_t position, std::uint64_t& value) {
    unsigned char b[8];
    if (!readBytes(position, 8, b)) return false;
    value = littleEndian64(b);
    return true;
}

bool OgawaArchive::children(std::uint64_t ref, std::vector<std::uint64_t>& out) {
    out.clear();
    if (!isGroup(ref)) return false;
    if (ref == 0) return true;  // the empty group
    std::uint64_t n = 0;
    if (ref < kHeaderBytes || ref > size_ - 8 || !readU64(ref, n)) return false;
    // Comparing by division keeps n * 8 below from wrapping and bounds the buffer by the file's
    // size.
    if (n > (size_ - ref - 8) / 8 || n > referencesLeft_) return false;
    referencesLeft_ -= n;
    if (n == 0) return true;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n * 8));
    if (!readBytes(ref + 8, n * 8, bytes.data())) return false;
    out.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = littleEndian64(bytes.data() + 8 * i);
    return true;
}

bool OgawaArchive::dataExtent(std::uint64_t ref, std::uint64_t& position, std::uint64_t& size) {
    position = 0;
    size = 0;
    if (!isData(ref)) return false;
    const std::uint64_t at = ref & ~kDataBit;
    if (at == 0) return true;  // empty data
    std::uint64_t s = 0;
    if (at < kHeaderBytes || at > size_ - 8 || !readU64(at, s)) return false;
    if (s > size_ - at - 8) return false;
    position = at + 8;
    size = s;
    return true;
}

bool OgawaArchive::readData(std::uint64_t ref, std::uint64_t limit, std::string& out) {
    out.clear();
    std::uint64_t position = 0, size = 0;
    if (!dataExtent(ref, position, size) || size > limit) return false;
    out.resize(static_cast<std::size_t>(size));
    return readBytes(position, size, &out[0]);
}

}  // namespace f3d
