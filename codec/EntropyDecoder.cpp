#include "codec/EntropyDecoder.h"

#include <algorithm>
#include <cstring>

#include "foundations/Log.h"

using osk::codec::CodeTreeNode;

namespace {

inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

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
    tableBits_ = codeDepth(code_.tree, kTableBits);
    tableMask_ = (1u << tableBits_) - 1u;
    const std::int64_t first = std::int64_t(1) << tableBits_;
    if (!table_.SetSize(first, nullptr, false)) return false;
    tableBudget_ =
        std::min(kMaxTableBudget, std::max(kMinTableBudget, 8 * std::int64_t(code_.symbolCount)));
    std::int64_t used = first;
    if (!fillTable(code_.tree, 0, tableBits_, true, used)) return false;
    pairLiterals();
    return true;
}

// Every first-level leaf of a literal whose code leaves room for another literal's whole code
// in the index bits becomes a pair. Entry k's second code is read from the bits of k above the
// first code, which is entry k >> length of the table of single entries; going down from the
// top, that entry (below k) is still single when k is done.
void EntropyDecoder::pairLiterals() {
    hasPairs_ = false;
    TableEntry* table = table_.Data();
    for (std::int64_t k = (std::int64_t(1) << tableBits_) - 1; k >= 0; --k) {
        TableEntry& e = table[k];
        if (e.kind != leaf || e.value < 0 || e.length == 0 || e.length >= tableBits_) continue;
        const TableEntry& next = table[k >> e.length];
        if (next.kind != leaf || next.value < 0 || next.length == 0 ||
            e.length + next.length > tableBits_)
            continue;
        e.kind = pair;
        e.value2 = next.value;
        e.pairLength = std::uint8_t(e.length + next.length);
        hasPairs_ = true;
    }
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
            const TableEntry entry = {wrapAdd(t.node->value, code_.minValue), 0,
                                      std::uint8_t(t.depth), leaf, 0, 0};
            for (std::uint32_t k = t.code; k < (1u << bits); k += 1u << t.depth)
                table_[at + k] = entry;
        } else if (t.depth == bits) {
            if (firstLevel) {
                if (!buildSubtable(t.node, at + t.code, used)) return false;
            } else {
                table_[at + t.code] = {std::int32_t(t.node - code_.tree), 0, std::uint8_t(bits),
                                       treeWalk, 0, 0};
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
bool EntropyDecoder::buildSubtable(const CodeTreeNode* node, std::int64_t entry, std::int64_t& used) {
    const int bits = codeDepth(node, kMaxSubtableBits);
    const std::int64_t size = std::int64_t(1) << bits;
    if (used + size > tableBudget_) {
        table_[entry] = {std::int32_t(node - code_.tree), 0, std::uint8_t(tableBits_), treeWalk, 0,
                         0};
        return true;
    }
    const std::int64_t at = used;
    if (!table_.SetSize(used + size, nullptr, false)) return false;
    used += size;
    table_[entry] = {std::int32_t(at), 0, std::uint8_t(tableBits_), subtable, std::uint8_t(bits), 0};
    return fillTable(node, at, bits, false, used);
}

template <bool Direct>
inline bool EntropyDecoder::nextSymbol(osk::codec::BitReader& in, std::int32_t& value) const {
    if (in.avail < 32) in.refill();
    if (Direct) {
        value = wrapAdd(std::int32_t(std::uint32_t(in.buf) & directMask_), code_.minValue);
        in.consume(code_.symbolCount);
        return !in.overran();
    }
    const TableEntry* table = table_.Data();
    const TableEntry* e = &table[in.buf & tableMask_];
    in.consume(e->length);
    if (e->kind == subtable) {
        e = &table[e->value + std::int64_t(in.buf & ((1u << e->subBits) - 1u))];
        in.consume(e->length);
    }
    if (e->kind == leaf || e->kind == pair) {  // a pair read alone gives its first value
        value = e->value;
    } else {
        const CodeTreeNode* node = code_.tree + e->value;
        while (node->child[0]) {
            if (in.avail == 0) in.refill();
            node = node->child[in.buf & 1u];
            in.consume(1);
        }
        value = wrapAdd(node->value, code_.minValue);
    }
    return !in.overran();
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

template <bool Direct, bool Pairs>
void EntropyDecoder::expandValues(std::int32_t* values, std::int64_t n) {
    // The reader lives in registers for the whole piece.
    osk::codec::BitReader in = in_;
    std::int64_t i = 0;
    while (i < n) {
        if (pending_ > 0) {
            std::int64_t k = pending_ < n - i ? pending_ : n - i;
            std::fill(values + i, values + i + k, last_);
            i += k;
            pending_ -= k;
            continue;
        }
        if (status_ != Status::complete) break;
        std::int32_t v = 0;
        // Literals, until a run marker or the end of the piece, with the state in locals (the
        // output cannot then alias it).
        {
            std::int32_t* __restrict out = values;
            const std::int32_t base = base_;
            std::int32_t last = last_;
            bool ended = false;
            const TableEntry* table = table_.Data();
            while (i < n) {
                if (Pairs) {
                    // Two literals in one lookup, while the reader holds no bits from past the
                    // stream's end (so neither code can overrun it).
                    if (in.avail < 32) in.refill();
                    const TableEntry* e = &table[in.buf & tableMask_];
                    if (e->kind == pair && i + 1 < n && in.padBits == 0) {
                        in.consume(e->pairLength);
                        out[i] = wrapAdd(base, e->value);
                        last = wrapAdd(base, e->value2);
                        out[i + 1] = last;
                        i += 2;
                        continue;
                    }
                }
                if (!nextSymbol<Direct>(in, v)) {
                    ended = true;
                    break;
                }
                if (v < 0) break;
                last = wrapAdd(base, v);
                out[i++] = last;
            }
            last_ = last;
            if (ended) status_ = Status::truncated;
        }
        if (i == n || status_ != Status::complete) break;
        if (expandDone_ + i == 0) {  // nothing to repeat
            status_ = Status::malformed;
            break;
        }
        const std::int64_t room = expandTotal_ - (expandDone_ + i);
        if (v == INT32_MIN || -std::int64_t(v) > room) {
            logMessage("DecodeAndExpand - constant sequence longer than expected\n");
            status_ = Status::runTooLong;
            pending_ = room;
        } else {
            pending_ = -std::int64_t(v);
        }
    }
    if (i < n) std::fill(values + i, values + n, 0);
    expandDone_ += n;
    in_ = in;
}

EntropyDecoder::Status EntropyDecoder::expandNext(std::int32_t* values, std::int64_t n) {
    if (n <= 0) return status_;
    std::int64_t inSequence = expandTotal_ - expandDone_;
    if (inSequence < 0) inSequence = 0;
    std::int64_t k = n < inSequence ? n : inSequence;
    if (k > 0) {
        if (direct_)
            expandValues<true, false>(values, k);
        else if (hasPairs_)
            expandValues<false, true>(values, k);
        else
            expandValues<false, false>(values, k);
    }
    if (k < n) {
        std::fill(values + k, values + n, 0);
        expandDone_ += n - k;
    }
    return status_;
}

EntropyDecoder::Status EntropyDecoder::DecodeAndExpand(std::int32_t* values, std::int64_t count,
                                                   std::int32_t base) {
    beginExpand(count, base);
    if (count <= 0) return Status::complete;
    return expandNext(values, count);
}
