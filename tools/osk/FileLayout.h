// The layout of an osk file walked by its framing alone (tag stream, chunk area, trailer),
// without reading any record: what `osk check` needs to tell a frame the reader read in full
// from one whose trailer or framing was damaged, which the reader does not notice (a file
// without a valid trailer is read as a trailer-less frame, and nothing after its tag stream is
// looked at).
#pragma once

#include <string>
#include <vector>

namespace osktool {

struct LayoutReport {
    std::vector<std::string> damage;    // the file is not what its framing says
    std::vector<std::string> warnings;  // bytes nobody reads, sizes that disagree
};

// Walks the file. A file the reader refuses outright (no magic, cut inside the tag stream)
// gives an empty report: the reader's own failure tells more.
LayoutReport walkLayout(const std::string& path);

}  // namespace osktool
