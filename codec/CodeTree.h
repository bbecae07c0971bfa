// The prefix code of one entropy-coded stream: its symbol table in stream order and the code
// tree built from it top-down, splitting the table where its running weight comes closest to
// half of the total (BuildSubtree). The decoder rebuilds the tree from the table it reads; the
// encoder builds it from the table it writes and takes each symbol's code word from it.
#pragma once

#include <cstdint>

namespace osk {
namespace codec {

struct SymbolEntry {
    std::int32_t symbol;
    std::uint32_t weight;
};

struct CodeTreeNode {
    std::int32_t value;      // leaf: the symbol; inner: index in srt of child[1]'s first
    CodeTreeNode* child[2];  // leaf: child[0] is null
};

// A symbol's code: bit d of `word` is the bit for depth d, read first for d = 0.
struct CodeWord {
    std::uint64_t word;
    std::int32_t length;
};

// Owns srt, tree and (while encoding) val2code; releases them when allocated again and when
// destroyed.
class CodeTable {
public:
    CodeTable() = default;
    CodeTable(const CodeTable&) = delete;
    CodeTable& operator=(const CodeTable&) = delete;
    ~CodeTable() { release(); }

    void release();

    // Replaces the table with `symbols` entries of unset contents (symbolCount = symbols).
    bool allocateSymbols(std::int32_t symbols);
    // The tree of 2 x symbolCount nodes, none of them built yet; with `withCodes` also a zeroed
    // code word per entry, which building fills.
    bool allocateTree(bool withCodes);

    // Builds the whole tree from the table, whose weights sum to total. False when its work
    // stack cannot be allocated; a table with zero weights may leave nodes unbuilt
    // (isComplete tells).
    bool build(std::uint64_t total);

    // Builds the part of the tree covering srt[first .. first + n) whose weights sum to total,
    // and, when val2code is there, the code word and length of each of those entries.
    bool BuildSubtree(std::int64_t first, std::int64_t n, CodeTreeNode* node, std::uint64_t total,
                      std::uint64_t code, std::int32_t depth);

    // No node that decoding can reach is left unbuilt.
    bool isComplete() const;

    std::int32_t symbolCount = 0;
    std::int32_t minValue = 0;  // added to every decoded symbol
    SymbolEntry* srt = nullptr;
    CodeTreeNode* tree = nullptr;  // 2 x symbolCount nodes, tree[0] the root
    std::int64_t treeSize = 0;
    CodeTreeNode* nextNode = nullptr;  // the next free node while the tree is built
    CodeWord* val2code = nullptr;      // one per srt entry, while a stream is written
};

}  // namespace codec
}  // namespace osk
