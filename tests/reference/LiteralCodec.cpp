#include "reference/LiteralCodec.h"

#include <cstring>
#include <vector>

namespace osk {
namespace literal {

namespace {

enum class Status { complete, runTooLong, truncated, malformed };

std::int32_t add(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

float f32(const std::uint8_t* p) {
    std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The stream's bits in order: bit k of byte b is bit 8b + k. Reading past the last byte gives
// 0 and marks the stream ended.
class Bits {
public:
    Bits(const std::uint8_t* bytes, std::int64_t length) : bytes_(bytes), length_(length) {}

    std::uint32_t bit() {
        if (position_ >= 8 * length_) {
            ended_ = true;
            return 0;
        }
        std::uint32_t b = (bytes_[position_ / 8] >> (position_ % 8)) & 1u;
        ++position_;
        return b;
    }
    // An n-bit field, its first bit read as bit 0.
    std::uint64_t field(int n) {
        std::uint64_t value = 0;
        for (int k = 0; k < n; ++k) value |= std::uint64_t(bit()) << k;
        return value;
    }
    bool ended() const { return ended_; }
    std::uint64_t left() const { return std::uint64_t(8 * length_ - position_); }

private:
    const std::uint8_t* bytes_;
    std::int64_t length_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

struct Entry {
    std::int32_t symbol;
    std::uint32_t weight;
};

struct Node {
    bool built = false;
    bool leaf = false;
    std::int32_t symbol = 0;
    std::size_t child[2] = {0, 0};
};

// The tree of the table: every part of it is split where its running weight comes closest to
// half of its total; the first part goes under bit 0.
class Tree {
public:
    explicit Tree(const std::vector<Entry>& table) : table_(table) {}

    void build(std::uint64_t total) {
        nodes_.assign(1, Node());
        split(0, std::int64_t(table_.size()), 0, total);
    }
    // Every node that a code can reach was built.
    bool complete() const {
        for (const Node& n : nodes_)
            if (!n.built) return false;
        return true;
    }
    const Node& node(std::size_t k) const { return nodes_[k]; }

private:
    void split(std::int64_t first, std::int64_t n, std::size_t at, std::uint64_t total) {
        if (n == 1) {
            nodes_[at].built = nodes_[at].leaf = true;
            nodes_[at].symbol = table_[std::size_t(first)].symbol;
            return;
        }
        if (n <= 0) return;
        const std::uint64_t half = total / 2;
        std::uint64_t before = 0, sum = 0;
        std::int64_t j = 0;
        for (; j < n; ++j) {
            before = sum;
            sum += table_[std::size_t(first + j)].weight;
            if (sum >= half) break;
        }
        if (j == n) return;
        const bool splitBefore = half - before < sum - half;
        const std::int64_t e = splitBefore ? j : j + 1;
        const std::uint64_t k = splitBefore ? before : sum;
        if (e == 0 || e == n) return;
        const std::size_t zero = nodes_.size();
        nodes_.resize(zero + 2);
        nodes_[at].built = true;
        nodes_[at].child[0] = zero;
        nodes_[at].child[1] = zero + 1;
        split(first, e, zero, k);
        split(first + e, n - e, zero + 1, total - k);
    }

    const std::vector<Entry>& table_;
    std::vector<Node> nodes_;
};

// One stream: its header and table read, then its values expanded.
class Stream {
public:
    Stream(const std::uint8_t* bytes, std::int64_t length) : bits_(bytes, length), tree_(table_) {}

    // False when the stream cannot serve `values` values: a header or table cut short, a width
    // above 32, no entries, more entries than values, or more than the bits left can hold (each
    // entry takes a flag and a symbol, the first a weight, and the codes of n entries at least
    // floor(log2 n) bits each), or a tree left unbuilt.
    bool start(std::int64_t values) {
        directBits_ = int(bits_.field(8));
        if (directBits_ != 0) {
            minValue_ = std::int32_t(std::uint32_t(bits_.field(32)));
            return !bits_.ended() && directBits_ <= 32;
        }
        const std::int32_t symbols = std::int32_t(std::uint32_t(bits_.field(32)));
        minValue_ = std::int32_t(std::uint32_t(bits_.field(32)));
        const int weightBits = int(bits_.field(6));
        const int valueBits = int(bits_.field(6));
        if (bits_.ended() || symbols <= 0 || weightBits > 32 || valueBits > 32) return false;
        if (symbols > values) return false;
        int log2 = 0;
        while ((std::int64_t(2) << log2) <= symbols) ++log2;
        if (std::uint64_t(weightBits) + std::uint64_t(symbols) * std::uint64_t(1 + valueBits + log2) >
            bits_.left())
            return false;
        std::uint32_t weight = 0;
        std::uint64_t total = 0;
        for (std::int32_t j = 0; j < symbols; ++j) {
            if (bits_.bit()) weight = std::uint32_t(bits_.field(weightBits));
            const std::int32_t symbol = std::int32_t(std::uint32_t(bits_.field(valueBits)));
            table_.push_back({symbol, weight});
            total += weight;
        }
        if (bits_.ended()) return false;
        tree_.build(total);
        return tree_.complete();
    }

    // count values with runs expanded and base added; what the stream leaves is 0.
    Status expand(std::int32_t* values, std::int64_t count, std::int32_t base) {
        std::int64_t i = 0;
        Status status = Status::complete;
        while (i < count) {
            std::int32_t v = 0;
            if (!next(v)) {
                status = Status::truncated;
                break;
            }
            if (v >= 0) {
                values[i++] = add(base, v);
                continue;
            }
            if (i == 0) {
                status = Status::malformed;
                break;
            }
            const std::int32_t repeated = values[i - 1];
            std::int64_t copies = v == INT32_MIN ? INT64_MAX : -std::int64_t(v);
            while (copies > 0 && i < count) {
                values[i++] = repeated;
                --copies;
            }
            if (copies > 0) return Status::runTooLong;
        }
        for (; i < count; ++i) values[i] = 0;
        return status;
    }

private:
    // The next value (symbol + minValue); false when the stream's bytes end inside it.
    bool next(std::int32_t& value) {
        std::int32_t symbol = 0;
        if (directBits_ != 0) {
            symbol = std::int32_t(std::uint32_t(bits_.field(directBits_)));
        } else {
            std::size_t at = 0;
            while (!tree_.node(at).leaf && !bits_.ended()) at = tree_.node(at).child[bits_.bit()];
            symbol = tree_.node(at).symbol;
        }
        value = add(symbol, minValue_);
        return !bits_.ended();
    }

    Bits bits_;
    int directBits_ = 0;
    std::int32_t minValue_ = 0;
    std::vector<Entry> table_;
    Tree tree_;
};

// Integration, for p = passes down to 1: along every axis, every line, i = p .. dims[a] - 1,
// line[i] += line[i - 1] in 32 bits.
void integrate(std::vector<std::uint32_t>& v, const std::int64_t (&dims)[3], int passes) {
    const std::int64_t stride[3] = {1, dims[0], dims[0] * dims[1]};
    for (int p = passes; p >= 1; --p) {
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            for (std::int64_t j = 0; j < dims[b]; ++j)
                for (std::int64_t k = 0; k < dims[c]; ++k) {
                    std::uint32_t* line = v.data() + j * stride[b] + k * stride[c];
                    for (std::int64_t i = p; i < dims[a]; ++i)
                        line[i * stride[a]] += line[(i - 1) * stride[a]];
                }
        }
    }
}

}  // namespace

template <int N>
bool decompressSingle(const void* record, std::int64_t recordBytes, float* out,
                      std::int64_t outCapacity) {
    const std::uint8_t* r = static_cast<const std::uint8_t*>(record);
    // Marker 0xFC01, then the method.
    if (!r || recordBytes < 3 || r[0] != 0x01 || r[1] != 0xFC) return false;
    const int method = r[2];
    if (method == 0 || method == 1) {
        if (recordBytes < (method == 0 ? 7 : 11)) return false;
        const std::int32_t count = std::int32_t(le32(r + 3));
        if (count < 0 || count > outCapacity) return false;
        if (method == 0 && (recordBytes - 7) / 4 < count) return false;
        for (std::int32_t i = 0; i < count; ++i) out[i] = f32(r + 7 + (method == 0 ? 4 * i : 0));
        return true;
    }
    if (method != 2) return false;

    // dims (N int32), scale, offset, base, passes, then the stream.
    const std::int64_t header = 3 + 4 * N + 13;
    if (recordBytes < header) return false;
    std::int64_t dims[3] = {1, 1, 1};
    std::int64_t total = 1;
    bool beyond = false;  // more values than any output holds
    for (int a = 0; a < N; ++a) {
        const std::int32_t d = std::int32_t(le32(r + 3 + 4 * a));
        if (d < 0) return false;
        dims[a] = d;
    }
    for (int a = 0; a < N; ++a) {
        if (dims[a] == 0) {
            total = 0;
            beyond = false;
            break;
        }
        if (total > INT64_MAX / dims[a]) beyond = true;
        if (!beyond) total *= dims[a];
    }
    if (beyond || total > outCapacity) return false;
    const std::uint8_t* p = r + 3 + 4 * N;
    const float scale = f32(p);
    float offset = f32(p + 4);
    const std::int32_t base = std::int32_t(le32(p + 8));
    const int passes = p[12];
    if (total == 0) return true;
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;

    Stream stream(r + header, recordBytes - header);
    if (!stream.start(total)) return false;
    std::vector<std::uint32_t> ints(static_cast<std::size_t>(total));
    const Status status =
        stream.expand(reinterpret_cast<std::int32_t*>(ints.data()), total, base);
    integrate(ints, dims, passes);
    const float inv = 1.0f / scale;
    for (std::int64_t i = 0; i < total; ++i) {
        float product = float(std::int32_t(ints[std::size_t(i)])) * inv;
        out[i] = product + offset;
    }
    return status == Status::complete || status == Status::runTooLong;
}

template bool decompressSingle<1>(const void*, std::int64_t, float*, std::int64_t);
template bool decompressSingle<3>(const void*, std::int64_t, float*, std::int64_t);

}  // namespace literal
}  // namespace osk
