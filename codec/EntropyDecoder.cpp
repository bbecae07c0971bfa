#include "codec/EntropyDecoder.h"

#include <algorithm>
#include <cstring>

#include "codec/EntropyExpansion.h"
#include "foundations/Log.h"

using osk::codec::CodeTreeNode;
using osk::codec::wrapAdd;

namespace {

struct PendingNode {
    const CodeTreeNode* node;
    std::uint32_t code;
    int depth;
};

// The length of the longest code below `node`, looked at no deeper than `limit` (at most 16).
int codeDepth(const CodeTreeNode* node, int limit) {
    PendingNode stack[2 * 16 + 2];  // at most one pending sibling per level
    int deepest = 0;
    int pending = 0;
    stack[pending++] = {node, 0, 0};
    while (pending > 0 && deepest < limit) {
        PendingNode t = stack[--pending];
        if (!t.node->child[0]) continue;
        if (t.depth + 1 > deepest) deepest = t.depth + 1;
        if (t.depth + 1 < limit) {
            stack[pending++] = {t.node->child[0], 0, t.depth + 1};
            stack[pending++] = {t.node->child[1], 0, t.depth + 1};
        }
    }
    return deepest;
}

// The share of the code space below `node` taken by codes longer than d, for d = 0 .. kLimit,
// in units of 2^-kLimit (the codes of a full tree fill its space; one of length L takes 2^-L of
// it, about as much as its share of the values).
constexpr int kSpaceLimit = 16;
void longerCodeSpace(const CodeTreeNode* node, std::uint32_t (&longer)[kSpaceLimit + 1]) {
    std::uint32_t leaves[kSpaceLimit + 1] = {};
    PendingNode stack[2 * kSpaceLimit + 2];
    int pending = 0;
    stack[pending++] = {node, 0, 0};
    while (pending > 0) {
        PendingNode t = stack[--pending];
        if (!t.node->child[0]) {
            leaves[t.depth] += 1u << (kSpaceLimit - t.depth);
        } else if (t.depth < kSpaceLimit) {
            stack[pending++] = {t.node->child[0], 0, t.depth + 1};
            stack[pending++] = {t.node->child[1], 0, t.depth + 1};
        }
    }
    std::uint32_t within = 0;
    for (int d = 0; d <= kSpaceLimit; ++d) {
        within += leaves[d];
        longer[d] = (1u << kSpaceLimit) - within;
    }
}

}  // namespace

std::uint32_t EntropyDecoder::readBit() {
    std::uint32_t b = source_.bit();
    failed_ = failed_ || source_.ended;
    return b;
}

std::uint64_t EntropyDecoder::readBits(int n) {
    std::uint64_t field = source_.bits(n);
    failed_ = failed_ || source_.ended;
    return field;
}

bool EntropyDecoder::tableFits(std::int64_t symbols, int weightBits, int valueBits,
                               std::int64_t maxValues, std::uint64_t bits) {
    if (symbols <= 0 || symbols > maxValues) return false;
    int log2 = 0;
    while ((std::int64_t(2) << log2) <= symbols) ++log2;
    return std::uint64_t(weightBits) + std::uint64_t(symbols) * std::uint64_t(1 + valueBits + log2) <=
           bits;
}

int EntropyDecoder::fewestBitsPerValue() const {
    if (direct_) return code_.symbolCount;
    return code_.symbolCount > 1 ? 1 : 0;
}

std::uint64_t EntropyDecoder::codesBitsLeft() const {
    if (!ready_ || !codesCursor_ || codesCursor_ > source_.end) return 0;
    return std::uint64_t(source_.end - codesCursor_) * 8 - std::uint64_t(codesBitPos_);
}

bool EntropyDecoder::InitDecoder(const void* source, std::int64_t length, std::int64_t maxValues) {
    code_.release();
    ready_ = false;
    failed_ = false;
    direct_ = false;
    code_.symbolCount = 0;
    code_.minValue = 0;
    source_.cursor = static_cast<const std::uint8_t*>(source);
    source_.end = source_.cursor + (source && length > 0 ? length : 0);
    source_.bitPos = 0;
    source_.ended = false;

    std::uint32_t directBits = std::uint32_t(readBits(8));
    if (directBits != 0) {
        code_.minValue = std::int32_t(std::uint32_t(readBits(32)));
        code_.symbolCount = std::int32_t(directBits);
        if (failed_ || directBits > 32) return false;
        direct_ = true;
        form_ = kDirectForm;
        directMask_ = directBits == 32 ? 0xFFFFFFFFu : ((1u << directBits) - 1u);
        startCodes();
        return true;
    }
    code_.symbolCount = std::int32_t(std::uint32_t(readBits(32)));
    code_.minValue = std::int32_t(std::uint32_t(readBits(32)));
    int weightBits = int(readBits(6));
    int valueBits = int(readBits(6));
    if (failed_ || code_.symbolCount <= 0 || weightBits > 32 || valueBits > 32) return false;
    const std::uint64_t bitsLeft =
        std::uint64_t(source_.end - source_.cursor) * 8 - std::uint64_t(source_.bitPos);
    if (!tableFits(code_.symbolCount, weightBits, valueBits, maxValues, bitsLeft)) return false;
    if (!readTable(weightBits, valueBits) || !buildTable()) {
        code_.release();
        return false;
    }
    startCodes();
    return true;
}

// The symbol table, then the tree built from it.
bool EntropyDecoder::readTable(int weightBits, int valueBits) {
    // InitDecoder has checked the count against the stream (tableFits).
    const std::int32_t symbols = code_.symbolCount;
    if (!code_.allocateSymbols(symbols)) {
        logMessage("Encode InitDecoder srt failed!\n");
        return false;
    }
    std::uint32_t weight = 0;
    std::uint64_t total = 0;
    for (std::int32_t j = 0; j < symbols; ++j) {
        if (readBit()) weight = std::uint32_t(readBits(weightBits));
        code_.srt[j].weight = weight;
        code_.srt[j].symbol = std::int32_t(std::uint32_t(readBits(valueBits)));
        total += weight;
    }
    if (failed_) return false;
    if (!code_.allocateTree(false)) {
        logMessage("Encode InitDecoder tree failed!\n");
        return false;
    }
    return code_.build(total) && code_.isComplete();
}

// The codes begin where the header (and table) ended.
void EntropyDecoder::startCodes() {
    codesCursor_ = source_.cursor;
    codesBitPos_ = source_.bitPos;
    in_.begin(source_.cursor, source_.bitPos, source_.end);
    ready_ = true;
}

bool EntropyDecoder::buildTable() {
    hasPairs_ = false;
    // A node index of the tree must fit an entry's payload.
    tableBits_ = 0;
    if (code_.symbolCount <= kMaxTabledSymbols) tableBits_ = firstLevelBits();
    tableMask_ = (1u << tableBits_) - 1u;
    const std::int64_t first = std::int64_t(1) << tableBits_;
    if (!table_.SetSize(first, nullptr, false)) return false;
    if (code_.symbolCount > kMaxTabledSymbols) {
        table_[0] = entry(0, kLink | kWalk, 0);
        form_ = kShortForm;
        return true;
    }
    // Leaf entries hold their value less leafMin_ in 24 bits: the window of values they can hold
    // ends at the largest (literals, the frequent values, are above the run markers).
    std::int64_t largest = INT32_MIN, smallest = INT32_MAX;
    for (const CodeTreeNode* node = code_.tree; node < code_.nextNode; ++node) {
        if (node->child[0]) continue;
        const std::int64_t value = wrapAdd(node->value, code_.minValue);
        largest = std::max(largest, value);
        smallest = std::min(smallest, value);
    }
    leafMin_ = std::int32_t(std::max(smallest, largest - kLeafWindow + 1));
    tableBudget_ = std::min(kMaxTableBudget,
                            first + std::max(kMinTableBudget, 8 * std::int64_t(code_.symbolCount)));
    std::int64_t used = first;
    if (!fillTable(code_.tree, 0, tableBits_, true, used)) return false;
    if (tableBits_ > kShortTableBits) {
        form_ = kLongForm;
        return true;
    }
    if (!pairLiterals()) return false;
    form_ = hasPairs_ ? kPairForm : kShortForm;
    return true;
}

// The first level: as many bits as the longest code needs, up to kShortTableBits (16 KiB, in the
// first-level cache) while no more than an eighth of the values have longer codes; otherwise
// up to kLongTableBits, as few as leave a 32nd of the values to the second level, and never more
// entries than the stream has bytes a quarter of.
int EntropyDecoder::firstLevelBits() const {
    std::uint32_t longer[kSpaceLimit + 1];
    longerCodeSpace(code_.tree, longer);
    const std::uint32_t space = 1u << kSpaceLimit;
    int bits = 0;
    while (bits < kShortTableBits && longer[bits] > 0) ++bits;
    if (longer[kShortTableBits] <= space / 8) return bits;
    const std::uint64_t streamBytes = std::uint64_t(source_.end - source_.cursor);
    while (bits < kLongTableBits && longer[bits] > space / 32 &&
           (std::uint64_t(4) << (bits + 1)) <= streamBytes)
        ++bits;
    return bits;
}

// Every first-level leaf of a literal whose code leaves room for another literal's whole code
// in the index bits becomes a pair. Entry k's second code is read from the bits of k above the
// first code, which is entry k >> length of the table of single entries; going down from the
// top, that entry (below k) is still single when k is done.
bool EntropyDecoder::pairLiterals() {
    pairs_.SetSize(0);
    std::uint32_t* table = table_.Data();
    for (std::int64_t k = (std::int64_t(1) << tableBits_) - 1; k >= 0; --k) {
        const std::uint32_t e = table[k];
        const std::uint32_t length = e & kLengthMask;
        if ((e & (kLink | kPair)) != 0 || leafValue(e) < 0 || length == 0 ||
            int(length) >= tableBits_)
            continue;
        const std::uint32_t next = table[k >> length];
        const std::uint32_t nextLength = next & kLengthMask;
        if ((next & (kLink | kPair)) != 0 || leafValue(next) < 0 || nextLength == 0 ||
            int(length + nextLength) > tableBits_)
            continue;
        if (!pairs_.Add({leafValue(e), leafValue(next), length})) return false;
        table[k] = entry(length + nextLength, kPair, std::uint32_t(pairs_.Count() - 1));
        hasPairs_ = true;
    }
    return true;
}

// Fills the table of 2^bits entries at `at` from the subtree at `node`, depth first: a leaf at
// depth d fills every entry whose low d bits are its code; an inner node at depth `bits` gets a
// second-level table (first level) or a tree walk (second level).
bool EntropyDecoder::fillTable(const CodeTreeNode* node, std::int64_t at, int bits, bool firstLevel,
                               std::int64_t& used) {
    // At most one pending sibling per level.
    PendingNode stack[2 * (kTableBits > kMaxSubtableBits ? kTableBits : kMaxSubtableBits) + 2];
    int pending = 0;
    stack[pending++] = {node, 0, 0};
    while (pending > 0) {
        PendingNode t = stack[--pending];
        if (!t.node->child[0]) {
            // A value outside the window of leaf entries is reached by a walk that ends at once.
            const std::int64_t offset =
                std::int64_t(wrapAdd(t.node->value, code_.minValue)) - std::int64_t(leafMin_);
            const std::uint32_t leaf =
                offset >= 0 && offset < kLeafWindow
                    ? entry(std::uint32_t(t.depth), 0, std::uint32_t(offset))
                    : entry(std::uint32_t(t.depth), kLink | kWalk,
                            std::uint32_t(t.node - code_.tree));
            std::uint32_t* table = table_.Data() + at;
            for (std::uint32_t k = t.code; k < (1u << bits); k += 1u << t.depth) table[k] = leaf;
        } else if (t.depth == bits) {
            if (firstLevel) {
                if (!buildSubtable(t.node, at + t.code, used)) return false;
            } else {
                table_[at + t.code] =
                    entry(std::uint32_t(bits), kLink | kWalk, std::uint32_t(t.node - code_.tree));
            }
        } else {
            stack[pending++] = {t.node->child[1], t.code | (1u << t.depth), t.depth + 1};
            stack[pending++] = {t.node->child[0], t.code, t.depth + 1};
        }
    }
    return true;
}

// The second-level table for the codes below `node` (reached through first-level entry
// `entry`), indexed by as many further bits as its deepest code needs (at most
// kMaxSubtableBits); codes longer still end in tree walks. When the tables would grow past the
// budget the entry walks the tree instead.
bool EntropyDecoder::buildSubtable(const CodeTreeNode* node, std::int64_t at, std::int64_t& used) {
    const int bits = codeDepth(node, kMaxSubtableBits);
    const std::int64_t size = std::int64_t(1) << bits;
    if (used + size > tableBudget_) {
        table_[at] = entry(std::uint32_t(tableBits_), kLink | kWalk,
                           std::uint32_t(node - code_.tree));
        return true;
    }
    const std::int64_t first = used;
    if (!table_.SetSize(used + size, nullptr, false)) return false;
    used += size;
    table_[at] = entry(std::uint32_t(tableBits_), kLink,
                       (std::uint32_t(first) << 4) | std::uint32_t(bits));
    return fillTable(node, first, bits, false, used);
}

std::int32_t EntropyDecoder::DecodeValue() {
    std::int32_t value = 0;
    bool ok = ready_ && !failed_ &&
              (direct_ ? nextSymbol<true>(in_, value) : nextSymbol<false>(in_, value));
    if (!ok) {
        failed_ = true;
        return 0;
    }
    return value;
}

void EntropyDecoder::beginExpand(std::int64_t count, std::int32_t base) {
    expandTotal_ = count > 0 ? count : 0;
    expandDone_ = 0;
    pending_ = 0;
    last_ = 0;
    base_ = base;
    status_ = ready_ ? Status::complete : Status::malformed;
}

EntropyDecoder::Status EntropyDecoder::expandNext(std::int32_t* values, std::int64_t n) {
    osk::codec::ArraySink sink{values};
    return expandInto(sink, n);
}

EntropyDecoder::Status EntropyDecoder::DecodeAndExpand(std::int32_t* values, std::int64_t count,
                                                       std::int32_t base) {
    beginExpand(count, base);
    if (count <= 0) return Status::complete;
    return expandNext(values, count);
}
