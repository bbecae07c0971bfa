#include "codec/CodeTree.h"

#include <cstring>

#include "foundations/Allocation.h"

namespace osk {
namespace codec {

namespace {

// A node that BuildSubtree has not reached points here with child[1].
CodeTreeNode unbuiltMark = {0, {nullptr, nullptr}};

// One pending part of the tree: BuildSubtree recurses into child[0] and loops on child[1];
// the recursion is kept on an explicit stack so that a deep table cannot exhaust the thread's.
struct SubtreeTask {
    std::int64_t first;
    std::int64_t n;
    CodeTreeNode* node;
    std::uint64_t total;
    std::uint64_t code;
    std::int32_t depth;
};

}  // namespace

void CodeTable::release() {
    releaseArray(val2code);
    releaseArray(srt);
    releaseArray(tree);
    treeSize = 0;
    nextNode = nullptr;
}

bool CodeTable::allocateSymbols(std::int32_t symbols) {
    release();
    symbolCount = symbols;
    return newArray(srt, symbols);
}

bool CodeTable::allocateTree(bool withCodes) {
    if (withCodes) {
        if (!newArray(val2code, symbolCount)) return false;
        std::memset(static_cast<void*>(val2code), 0, sizeof(CodeWord) * std::size_t(symbolCount));
    }
    treeSize = 2 * std::int64_t(symbolCount);
    if (!newArray(tree, treeSize)) return false;
    for (std::int64_t k = 0; k < treeSize; ++k) tree[k] = {0, {nullptr, &unbuiltMark}};
    nextNode = tree + 1;
    return true;
}

bool CodeTable::build(std::uint64_t total) {
    nextNode = tree + 1;
    return BuildSubtree(0, symbolCount, tree, total, 0, 0);
}

bool CodeTable::isComplete() const {
    // Every node in use hangs under a built inner node (or is the root), so a node in use that
    // is still marked is one that decoding could reach.
    for (const CodeTreeNode* node = tree; node < nextNode; ++node)
        if (node->child[1] == &unbuiltMark) return false;
    return true;
}

bool CodeTable::BuildSubtree(std::int64_t first, std::int64_t n, CodeTreeNode* node,
                             std::uint64_t total, std::uint64_t code, std::int32_t depth) {
    // Inner nodes never outnumber the symbols, so neither do the pending parts.
    std::int64_t capacity = n > 0 ? n : 1;
    SubtreeTask* stack = nullptr;
    if (!newArray(stack, capacity)) return false;
    bool ok = true;
    std::int64_t pending = 0;
    stack[pending++] = {first, n, node, total, code, depth};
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
            if (half - before < sum - half) {
                e = j;
                k = before;
            } else {
                e = j + 1;
                k = sum;
            }
            if (e == 0 || e == t.n) break;
            if (nextNode + 2 > tree + treeSize) {  // cannot happen for a table of n symbols
                ok = false;
                break;
            }
            t.node->value = std::int32_t(t.first + e);
            t.node->child[0] = nextNode;
            t.node->child[1] = nextNode + 1;
            nextNode += 2;
            stack[pending++] = {t.first, e, t.node->child[0], k, t.code, t.depth + 1};
            if (t.depth < 64) t.code |= std::uint64_t(1) << t.depth;
            t.first += e;
            t.n -= e;
            t.total -= k;
            t.depth += 1;
            t.node = t.node->child[1];
        }
    }
    releaseArray(stack);
    return ok;
}

}  // namespace codec
}  // namespace osk
