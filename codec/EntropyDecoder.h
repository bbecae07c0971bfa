// The reading side of the entropy-coded bit stream (layout: EntropyCoder.h): the header, the
// symbol table and the code tree of one stream, and the values, read through tables that look
// up many bits at once.
//
// The stream carries no length of its own: the decoder is given the bytes that hold it and
// never reads outside them.
#pragma once

#include <cstdint>

#include "codec/BitReader.h"
#include "codec/CodeTree.h"
#include "foundations/iArray.h"

class EntropyDecoder {
public:
    // What DecodeAndExpand made of the stream.
    enum class Status {
        complete,    // every value decoded
        runTooLong,  // a run marker reached past the end of the array (or was -2^31): stopped
        truncated,   // the stream's bytes ended before the last value
        malformed,   // a run marker came first (nothing to repeat), or no usable table
    };

    EntropyDecoder() = default;
    EntropyDecoder(const EntropyDecoder&) = delete;
    EntropyDecoder& operator=(const EntropyDecoder&) = delete;

    // Starts a stream at source, which holds `length` bytes and is to give at most `maxValues`
    // values; reads the header and the table and builds the code. False (and no usable table)
    // for: an allocation failure (logged), a stream that ends inside its header or table, a
    // field width above 32 (directBits, weightBits, valueBits), a symbolCount of 0 or below, a
    // table the stream cannot use (tableFits), or a table whose code leaves a node unbuilt
    // (possible only with zero weights).
    bool InitDecoder(const void* source, std::int64_t length, std::int64_t maxValues);

    // Whether a table of `symbols` entries (fields of weightBits and valueBits) can belong to a
    // stream of at most `maxValues` values whose table and codes have `bits` bits. The writer
    // lists only symbols that occur, each with a weight above 0: a table has no more entries
    // than the stream has values, its first entry carries a weight, every entry a flag and a
    // symbol, and as the code is a full binary tree whose every leaf occurs at least once, the
    // codes take at least floor(log2(symbols)) bits per entry. Checked before anything is
    // allocated for the table, so that a few bytes cannot ask for a large one.
    static bool tableFits(std::int64_t symbols, int weightBits, int valueBits,
                          std::int64_t maxValues, std::uint64_t bits);

    // The fewest bits one value takes after a successful InitDecoder: directBits in the direct
    // form; 0 for a table of one symbol, else 1. With codesBitsLeft() a caller can tell that a
    // stream cannot hold the values it wants before allocating for them.
    int fewestBitsPerValue() const;
    std::uint64_t codesBitsLeft() const;

    // Fills values[0..count) (count >= 0), expanding runs; base is added to every literal.
    // Values the stream leaves unwritten (any status but complete) are set to 0. runTooLong
    // logs "DecodeAndExpand - constant sequence longer than expected\n" and, as the copies are
    // written until the array ends, leaves no value unwritten.
    Status DecodeAndExpand(std::int32_t* values, std::int64_t count, std::int32_t base);

    // DecodeAndExpand in pieces: beginExpand(count, base) starts a sequence of count values,
    // then each expandNext(values, n) writes the next n of them (runs carry over from piece to
    // piece). A piece past the sequence's end is zero-filled. The result is the status so far.
    void beginExpand(std::int64_t count, std::int32_t base);
    Status expandNext(std::int32_t* values, std::int64_t n);
    // expandNext into a sink instead of an array (EntropyExpansion.h, where it is defined, says
    // what a sink is): the next n values of the sequence go to sink.literal(i, value) one by
    // one and to sink.run(i, k, value) k at a time, for i = 0 .. n - 1 in order, each exactly
    // once; those the stream leaves (any status but complete) are given as runs of 0.
    template <class Sink>
    Status expandInto(Sink& sink, std::int64_t n);
    // When the next n values of the sequence are all 0 from a run already read, passes over
    // them without writing anything and returns true; otherwise changes nothing.
    bool skipZeros(std::int64_t n) {
        if (pending_ < n || last_ != 0 || n > expandTotal_ - expandDone_) return false;
        pending_ -= n;
        expandDone_ += n;
        return true;
    }

    // One value (symbol + minValue), no run handling and no base. After the stream has ended or
    // failed it returns 0 and failed() is true.
    std::int32_t DecodeValue();
    bool failed() const { return failed_; }

private:
    std::uint32_t readBit();
    std::uint64_t readBits(int n);
    bool readTable(int weightBits, int valueBits);
    void startCodes();
    bool buildTable();
    int firstLevelBits() const;
    bool fillTable(const osk::codec::CodeTreeNode* node, std::int64_t at, int bits,
                   bool firstLevel, std::int64_t& used);
    bool buildSubtable(const osk::codec::CodeTreeNode* node, std::int64_t entry,
                       std::int64_t& used);
    bool pairLiterals();
    // One value the careful way: any code length, refills that may pass the stream's end, and
    // the check that no code ran past it. False once one did.
    template <bool Direct>
    bool nextSymbol(osk::codec::BitReader& in, std::int32_t& value) const;
    // One loop body, an instance per form chosen once per stream (EntropyExpansion.h): the
    // direct form; the coded form of mostly first-level codes, with or without pair entries;
    // the coded form of many second-level codes.
    enum Form { kDirectForm, kShortForm, kPairForm, kLongForm };
    template <int Form, class Sink>
    void expandPiece(Sink& sink, std::int64_t n);
    template <int Form, class Sink>
    bool literals(Sink& sink, osk::codec::BitReader& in, std::int64_t& i, std::int64_t n,
                  std::int32_t& last, std::int32_t& marker) const;

    osk::codec::CodeTable code_;    // the stream's table and tree (none in the direct form)
    osk::codec::BitCursor source_;  // the header and table, bit by bit, and the stream's end
    bool direct_ = false;
    bool ready_ = false;
    bool failed_ = false;
    const std::uint8_t* codesCursor_ = nullptr;
    int codesBitPos_ = 0;

    // Table-driven reading: the next tableBits_ bits of the stream index a table entry that
    // gives a code's value and length; a longer code continues in a second table indexed by
    // the bits after those, and one longer still in the tree. The first level is sized to the
    // codes the stream has (firstLevelBits): as many bits as its longest code needs up to 12
    // (16 KiB, in the first-level cache) when few codes are longer, else up to 16, so that a
    // stream of long codes takes most of them with one lookup. Where two literal codes fit
    // into a first level of up to 12 bits together, their entry holds both (a pair), and
    // decoding takes both with one lookup. The tables are kept from stream to stream.
    //
    // An entry is 32 bits, so that the tables stay small: the bits it consumes
    // (bits 0-5, so that the shift that consumes them can take the entry as it is), its kind
    // (bits 6-7) and its payload (bits 8-31):
    //   leaf     kind 0, its value (symbol + minValue) less leafMin_;
    //   pair     kPair, bits of both codes, the index of its two values in pairs_;
    //   subtable kLink, payload (first entry << 4) | the bits that index it;
    //   treeWalk kLink | kWalk, the tree node reached (the code goes on bit by bit).
    // Node indices must fit 24 bits: a table of more than kMaxTabledSymbols symbols walks the
    // tree from the root for every code. A leaf whose value lies outside the 2^24 values from
    // leafMin_ on is a tree walk from its own node.
    static constexpr int kShortTableBits = 12;
    static constexpr int kLongTableBits = 16;
    static constexpr int kTableBits = kLongTableBits;  // the most bits of a first level
    static constexpr int kMaxSubtableBits = 10;
    // The longest codes of the short forms' two levels.
    static constexpr int kMaxShortCode = kShortTableBits + kMaxSubtableBits;
    static constexpr std::int32_t kMaxTabledSymbols = std::int32_t(1) << 23;
    // Second-level tables may take up to 8 entries per symbol, at least 2^16, and all levels
    // together at most 2^20 (a subtable's first entry must fit 20 bits).
    static constexpr std::int64_t kMinTableBudget = std::int64_t(1) << 16;
    static constexpr std::int64_t kMaxTableBudget = std::int64_t(1) << 20;
    static constexpr std::uint32_t kLengthMask = 63;
    static constexpr std::uint32_t kLink = 1u << 6;
    static constexpr std::uint32_t kWalk = 1u << 7;  // with kLink
    static constexpr std::uint32_t kPair = 1u << 7;  // without kLink
    static constexpr std::uint32_t entry(std::uint32_t length, std::uint32_t kind,
                                         std::uint32_t payload) {
        return length | kind | (payload << 8);
    }
    struct PairValues {
        std::int32_t first, second;  // symbol + minValue of each code
        std::uint32_t firstLength;   // bits of the first code alone
    };
    std::int64_t tableBudget_ = kMinTableBudget;
    int tableBits_ = 0;
    std::uint32_t tableMask_ = 0;
    bool hasPairs_ = false;  // the first level holds pair entries
    Form form_ = kShortForm;
    iArray<std::uint32_t, std::int64_t> table_;
    std::int32_t leafMin_ = 0;
    static constexpr std::int64_t kLeafWindow = std::int64_t(1) << 24;
    std::int32_t leafValue(std::uint32_t e) const {
        return std::int32_t(std::uint32_t(e >> 8) + std::uint32_t(leafMin_));
    }
    iArray<PairValues, std::int64_t> pairs_;
    std::uint32_t directMask_ = 0;
    osk::codec::BitReader in_;  // the codes

    // The sequence being expanded.
    std::int64_t expandTotal_ = 0;
    std::int64_t expandDone_ = 0;
    std::int64_t pending_ = 0;  // copies of last_ still to write
    std::int32_t last_ = 0;
    std::int32_t base_ = 0;
    Status status_ = Status::complete;
};
