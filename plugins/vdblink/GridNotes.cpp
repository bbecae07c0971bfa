/*
 * Writes grid classes and backgrounds as one prefixed line of a frame comment, and reads them
 * back. Formatting and parsing share the prefix and the class names, so a change to either affects
 * comments already stored.
 */
#include "GridNotes.h"

#include <charconv>
#include <cstring>

namespace vdblink {

namespace {

constexpr const char* kPrefix = "vdblink grids:";
// Indexed by GridClass, and the parser casts the index back, so the order must match the enum.
const char* const kClassNames[] = {"unknown", "fog_volume", "level_set"};

}  // namespace

std::string formatGridNotes(const std::vector<GridNote>& notes) {
    std::string line = kPrefix;
    for (const GridNote& n : notes) {
        char background[32];
        const std::to_chars_result r =
            std::to_chars(background, background + sizeof background, n.background);
        // to_chars writes no terminating null, so the text's end is taken from r.ptr.
        line += " " + std::to_string(n.channel) + "=" + kClassNames[static_cast<int>(n.gridClass)] +
                "/" + std::string(background, r.ptr);
    }
    return line;
}

// Drops each line that starts with the prefix, not just the first. "take 3" with one note becomes
// "take 3", a line end and the notes line.
std::string withGridNotes(const std::string& comment, const std::vector<GridNote>& notes) {
    std::string kept;
    std::size_t at = 0;
    while (at < comment.size()) {
        std::size_t end = comment.find('\n', at);
        if (end == std::string::npos) end = comment.size();
        const std::string line = comment.substr(at, end - at);
        if (line.compare(0, std::strlen(kPrefix), kPrefix) != 0) kept += line + "\n";
        at = end + 1;
    }
    if (notes.empty()) {
        // The loop ends every kept line with a line end; this removes the one the comment did not
        // have.
        if (!kept.empty() && comment.back() != '\n') kept.pop_back();
        return kept;
    }
    return kept + formatGridNotes(notes);
}

std::vector<GridNote> parseGridNotes(const char* comment) {
    std::vector<GridNote> notes;
    if (!comment) return notes;
    // The line that begins with the prefix: at the start, or after a line end.
    const char* line = comment;
    while (line && std::strncmp(line, kPrefix, std::strlen(kPrefix)) != 0) {
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    if (!line) return notes;
    const char* p = line + std::strlen(kPrefix);
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        const char* entryEnd = p;
        while (entryEnd < end && *entryEnd != ' ') ++entryEnd;
        GridNote note{};
        const char* equals = static_cast<const char*>(std::memchr(p, '=', entryEnd - p));
        const char* slash =
            equals ? static_cast<const char*>(std::memchr(equals, '/', entryEnd - equals))
                   : nullptr;
        // Stays -1 without '=', '/' or a known class, so the test below uses the two pointers only
        // when both were found.
        int gridClass = -1;
        if (slash) {
            for (int c = 0; c < 3; ++c)
                if (std::strlen(kClassNames[c]) == std::size_t(slash - equals - 1) &&
                    std::strncmp(equals + 1, kClassNames[c], slash - equals - 1) == 0)
                    gridClass = c;
        }
        // Each number must be read right up to its delimiter: "1=level_set/0.15x" stops at the x
        // and is passed over.
        if (gridClass >= 0 && std::from_chars(p, equals, note.channel).ptr == equals &&
            std::from_chars(slash + 1, entryEnd, note.background).ptr == entryEnd &&
            note.channel >= 0 && note.channel < 32) {
            note.gridClass = static_cast<GridClass>(gridClass);
            notes.push_back(note);
        }
        p = entryEnd;
    }
    return notes;
}

}  // namespace vdblink
