/*
 * Parses a stream header, rebuilds the prefix-code tree from its table of weights, then turns the
 * bits that follow into integers. InitDecoder has to succeed first: it sets ready_, leaves cursor
 * and bitPos at the first code, and selects fixed-width fields or tree walks. DecodeValue and
 * DecodeAndExpand both draw on readSymbol, so they advance one shared position. Reading past end_
 * sets failed_, which InitDecoder clears; until then further decoding fails.
 */
#include "codec/EntropyCoder.h"

#include <cstring>

#include "foundations/Allocation.h"
#include "foundations/Log.h"

namespace {

// A node that BuildSubtree has not reached points here with child[1].
EntropyCoder::CodeTreeNode unbuiltMark = {0, {nullptr, nullptr}};

// One pending part of the tree: BuildSubtree recurses into child[0] and loops on child[1];
// the recursion is kept on an explicit stack so that a deep table cannot exhaust the thread's.
struct SubtreeTask {
    // The part covers srt[first .. first + n).
    std::int64_t first;
    std::int64_t n;
    EntropyCoder::CodeTreeNode* node;
    // Has to equal the sum of the weights in the part, since the split point is measured against
    // half of it.
    std::uint64_t total;
    std::uint64_t code;
    std::int32_t depth;
};

// Adds modulo 2^32 through unsigned, because signed overflow is undefined and stream values can
// reach it.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

EntropyCoder::~EntropyCoder() {
    releaseTables();
}

// Clearing ready_ with the tables makes later decodes fail instead of walking a null tree.
void EntropyCoder::releaseTables() {
    delete[] val2code;
    val2code = nullptr;
    delete[] srt;
    srt = nullptr;
    delete[] tree;
    tree = nullptr;
    treeSize = 0;
    nextNode = nullptr;
    ready_ = false;
}

// Past the end it yields 0 and sets failed_, so callers may read several fields and test once.
std::uint32_t EntropyCoder::readBit() {
    if (cursor >= end_) {
        failed_ = true;
        return 0;
    }
    std::uint32_t bit = (*cursor >> bitPos) & 1u;
    if (++bitPos == 8) {
        bitPos = 0;
        ++cursor;
    }
    return bit;
}

std::uint64_t EntropyCoder::readBits(int n) {
    std::uint64_t field = 0;
    for (int k = 0; k < n; ++k) field |= std::uint64_t(readBit()) << k;
    return field;
}

bool EntropyCoder::InitDecoder(const void* source, std::int64_t length) {
    releaseTables();
    failed_ = false;
    direct_ = false;
    symbolCount = 0;
    minValue = 0;
    cursor = static_cast<const std::uint8_t*>(source);
    // A null source or a length of zero or less gives an empty range, so the first read fails.
    end_ = cursor + (source && length > 0 ? length : 0);
    bitPos = 0;

    std::uint32_t directBits = std::uint32_t(readBits(8));
    if (directBits != 0) {
        minValue = std::int32_t(std::uint32_t(readBits(32)));
        // In the direct form symbolCount holds the bits per value, and no table or tree exists.
        symbolCount = std::int32_t(directBits);
        if (failed_ || directBits > 32) return false;
        direct_ = true;
        ready_ = true;
        return true;
    }
    symbolCount = std::int32_t(std::uint32_t(readBits(32)));
    minValue = std::int32_t(std::uint32_t(readBits(32)));
    int weightBits = int(readBits(6));
    int valueBits = int(readBits(6));
    if (failed_ || symbolCount <= 0 || weightBits > 32 || valueBits > 32) return false;
    // Every table entry takes at least its flag and its symbol: refuse a count the bytes
    // cannot hold before allocating for it.
    std::uint64_t bitsLeft = std::uint64_t(end_ - cursor) * 8 - std::uint64_t(bitPos);
    // The product cannot overflow: a count below 2^31 times at most 33 bits fits easily in 64.
    if (std::uint64_t(symbolCount) * std::uint64_t(1 + valueBits) > bitsLeft) return false;

    if (!newArray(srt, symbolCount)) {
        logMessage("Encode InitDecoder srt failed!\n");
        return false;
    }
    std::uint32_t weight = 0;
    std::uint64_t total = 0;
    for (std::int32_t j = 0; j < symbolCount; ++j) {
        // A clear flag keeps the previous weight: flags 1, 0, 1 with weights 5 and 2 give 5, 5, 2.
        if (readBit()) weight = std::uint32_t(readBits(weightBits));
        srt[j].weight = weight;
        srt[j].symbol = std::int32_t(std::uint32_t(readBits(valueBits)));
        total += weight;
    }
    if (failed_) {
        releaseTables();
        return false;
    }
    treeSize = 2 * std::int64_t(symbolCount);
    if (!newArray(tree, treeSize)) {
        logMessage("Encode InitDecoder tree failed!\n");
        releaseTables();
        return false;
    }
    for (std::int64_t k = 0; k < treeSize; ++k) tree[k] = {0, {nullptr, &unbuiltMark}};
    nextNode = tree + 1;
    // val2code is null after releaseTables, so only the tree is filled, without code words.
    BuildSubtree(0, symbolCount, tree, total, 0, 0);
    if (failed_ || !treeIsComplete()) {
        releaseTables();
        return false;
    }
    ready_ = true;
    return true;
}

// Nodes from nextNode on are spare and stay marked: three symbols allocate six nodes but use at
// most five.
bool EntropyCoder::treeIsComplete() const {
    // Every node in use hangs under a built inner node (or is the root), so a node in use that
    // is still marked is one that decoding could reach.
    for (const CodeTreeNode* node = tree; node < nextNode; ++node)
        if (node->child[1] == &unbuiltMark) return false;
    return true;
}

void EntropyCoder::BuildSubtree(std::int64_t first, std::int64_t n, CodeTreeNode* node,
                                std::uint64_t total, std::uint64_t code, std::int32_t depth) {
    // Inner nodes never outnumber the symbols, so neither do the pending parts.
    std::int64_t capacity = n > 0 ? n : 1;
    SubtreeTask* stack = nullptr;
    if (!newArray(stack, capacity)) {
        failed_ = true;
        return;
    }
    std::int64_t pending = 0;
    stack[pending++] = {first, n, node, total, code, depth};
    // Each pass pops one part and follows its child[1] side down to a leaf, pushing the child[0]
    // parts it leaves behind.
    while (pending > 0) {
        SubtreeTask t = stack[--pending];
        for (;;) {
            if (t.n == 1) {
                t.node->value = srt[t.first].symbol;
                t.node->child[0] = nullptr;
                t.node->child[1] = nullptr;
                if (val2code) val2code[t.first] = {t.code, t.depth};
                break;
            }
            if (t.n <= 0) break;
            std::uint64_t half = t.total >> 1;
            std::uint64_t before = 0, sum = 0;
            std::int64_t j = 0;
            for (; j < t.n; ++j) {
                before = sum;
                sum += srt[t.first + j].weight;
                if (sum >= half) break;
            }
            if (j == t.n) break;
            std::int64_t e;
            std::uint64_t k;
            // Cuts before or after the entry that reaches half, whichever is nearer; a tie cuts
            // after. Weights 4, 6 have half 5: before is 4 and sum is 10, so 1 < 5 cuts before the
            // 6, giving e = 1, k = 4.
            if (half - before < sum - half) {
                e = j;
                k = before;
            } else {
                e = j + 1;
                k = sum;
            }
            // An empty side would never shrink the part. Zero weights cause it: 3, 0 has half 1,
            // and 1 < 2 gives e = 0. The node keeps its mark, so treeIsComplete rejects the table.
            if (e == 0 || e == t.n) break;
            if (nextNode + 2 > tree + treeSize) {  // cannot happen for a table of n symbols
                failed_ = true;
                break;
            }
            t.node->value = std::int32_t(t.first + e);
            t.node->child[0] = nextNode;
            t.node->child[1] = nextNode + 1;
            nextNode += 2;
            // Pushed before t changes: child[0] takes the code with a 0 bit at this depth, and the
            // loop goes on with the 1 bit set.
            stack[pending++] = {t.first, e, t.node->child[0], k, t.code, t.depth + 1};
            if (t.depth < 64) t.code |= std::uint64_t(1) << t.depth;
            t.first += e;
            t.n -= e;
            // Keeps total equal to the weights that remain in the child[1] part.
            t.total -= k;
            t.depth += 1;
            t.node = t.node->child[1];
        }
    }
    delete[] stack;
}

bool EntropyCoder::readSymbol(std::int32_t& symbol) {
    if (direct_) {
        symbol = std::int32_t(std::uint32_t(readBits(symbolCount)));
        return !failed_;
    }
    const CodeTreeNode* node = tree;
    // With a single symbol the root is itself a leaf, so the symbol costs no bits.
    while (node->child[0]) {
        node = node->child[readBit()];
        if (failed_) return false;
    }
    symbol = node->value;
    return true;
}

// Returns run markers as plain negative numbers; 0 can mean failure or a real value.
std::int32_t EntropyCoder::DecodeValue() {
    std::int32_t symbol = 0;
    if (!ready_ || failed_ || !readSymbol(symbol)) {
        failed_ = true;
        return 0;
    }
    return wrapAdd(symbol, minValue);
}

EntropyCoder::Status EntropyCoder::DecodeAndExpand(std::int32_t* values, std::int64_t count,
                                                   std::int32_t base) {
    if (count <= 0) return Status::complete;
    if (!ready_) {
        // The output is filled even on failure, so the caller never sees uninitialised values.
        std::memset(values, 0, std::size_t(count) * sizeof(std::int32_t));
        return Status::malformed;
    }
    std::int64_t i = 0;
    Status status = Status::complete;
    while (i < count) {
        std::int32_t symbol;
        if (failed_ || !readSymbol(symbol)) {
            status = Status::truncated;
            break;
        }
        std::int32_t v = wrapAdd(symbol, minValue);
        if (v >= 0) {
            // Only literals get base; a run copies a value that already includes it. Base 10 with
            // 3, -2, 4 gives 13, 13, 13, 14.
            values[i++] = wrapAdd(base, v);
            continue;
        }
        // A run needs a value written in this same call; it cannot repeat one from an earlier
        // call.
        if (i == 0) {
            status = Status::malformed;
            break;
        }
        std::int32_t repeated = values[i - 1];
        // Negating in 64 bits avoids overflow. With count 5 and i = 3, a marker of -4 does not
        // fit: the two remaining places are filled and runTooLong is returned.
        bool fits = v != INT32_MIN && std::int64_t(-std::int64_t(v)) <= count - i;
        std::int64_t copies = fits ? -std::int64_t(v) : count - i;
        for (std::int64_t c = 0; c < copies; ++c) values[i++] = repeated;
        if (!fits) {
            logMessage("DecodeAndExpand - constant sequence longer than expected\n");
            return Status::runTooLong;
        }
    }
    // After a truncated or malformed stop, the values already decoded stay and the rest become 0,
    // without base.
    if (i < count) std::memset(values + i, 0, std::size_t(count - i) * sizeof(std::int32_t));
    return status;
}
