/*
 * Turns a result code and its source into words for an error message. resultInWords builds a short
 * tag such as "vdblink result 3" with the name from sourceName, then looks for the code in
 * kResults. Source and code together are the key, because one number can mean different things: 10
 * is an unwritable file from the osk writer, but a plug-in that is not loaded or cannot export
 * from the OpenVDB export. A pair with no row comes back as the bare tag.
 */
#include "tools/osk/ResultWords.h"

namespace osktool {

namespace {

// One row of the table. No two rows may share both source and code, since the search returns the
// first match and a second would never be seen.
struct ResultWord {
    ResultSource source;
    int code;
    const char* words;
};

// Names the component that gave the code, which for plug-in sources depends on the number: a
// vdbImport code of 2 comes from the loader, 3 from vdblink. A code newly kept by the loader has
// to be added here as well as to the table.
const char* sourceName(ResultSource source, int code) {
    switch (source) {
        case ResultSource::oskReader:
            return "reader";
        case ResultSource::oskWriter:
            return "writer";
        case ResultSource::vdbImport:
            return code == 2 || code == 9 ? "loader" : "vdblink";
        case ResultSource::f3dImport:
            return code == 2 || code == 9 ? "loader" : "f3dlink";
        case ResultSource::vdbExport:
            return code == 10 ? "loader" : "vdblink";
    }
    // Reached only for a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new source lacks a case.
    return "";
}

// The loader keeps 2 (plug-in not ready), 9 (no mapping) and 10 (no ExportFrame) for itself;
// vdblink's codes are 1 to 12 without them, f3dlink's start at 20.
constexpr ResultWord kResults[] = {
    {ResultSource::oskReader, 3,
     "the file cannot be opened, or its trailer's data offset is "
     "negative"},
    {ResultSource::oskReader, 4, "the file is broken, or memory ran out while reading it"},

    {ResultSource::vdbImport, 1, "vdblink was called with bad arguments"},
    {ResultSource::vdbImport, 2, "the vdblink plug-in is not loaded"},
    {ResultSource::vdbImport, 3, "not an OpenVDB file, or damaged"},
    {ResultSource::vdbImport, 4, "none of the mapped grids is in the file"},
    {ResultSource::vdbImport, 5, "the mapped grids do not share one transform"},
    {ResultSource::vdbImport, 6, "a mapped grid has a non-linear (frustum) transform"},
    {ResultSource::vdbImport, 7, "the dense grid would exceed 2^31 cells, or memory ran out"},
    {ResultSource::vdbImport, 9, "the mapping names no grid"},

    {ResultSource::f3dImport, 2, "the f3dlink plug-in is not loaded"},
    {ResultSource::f3dImport, 9, "the mapping names no layer"},
    {ResultSource::f3dImport, 20, "f3dlink was called with bad arguments"},
    {ResultSource::f3dImport, 21, "the file is missing or not an HDF5 file"},
    {ResultSource::f3dImport, 22, "the Field3D container is Ogawa, which f3dlink does not read"},
    {ResultSource::f3dImport, 23, "no mapping names a layer of the file"},
    {ResultSource::f3dImport, 24, "the mapped layers differ in data window or placement"},
    {ResultSource::f3dImport, 25, "a mapped layer has a frustum or unknown mapping"},
    {ResultSource::f3dImport, 26, "a mapped layer has a precision f3dlink cannot read"},
    {ResultSource::f3dImport, 27, "damaged: a value failed a check, or HDF5 could not read it"},
    {ResultSource::f3dImport, 28, "out of memory"},
    {ResultSource::f3dImport, 29, "internal error in f3dlink"},

    {ResultSource::oskWriter, 10, "the file cannot be written"},

    {ResultSource::vdbExport, 1, "vdblink was called with bad arguments"},
    {ResultSource::vdbExport, 7, "out of memory"},
    {ResultSource::vdbExport, 8, "vdblink cannot write the file"},
    {ResultSource::vdbExport, 10, "the vdblink plug-in is not loaded or cannot export"},
    {ResultSource::vdbExport, 11,
     "the frame's resolution or transform cannot be written "
     "(not positive, not finite, or singular)"},
    {ResultSource::vdbExport, 12, "a channel of the frame does not decode"},
};

}  // namespace

// The tag is made first because both outcomes use it: as the bracketed ending after the words, or
// alone.
std::string resultInWords(ResultSource source, int code) {
    std::string result = std::string(sourceName(source, code)) + " result " + std::to_string(code);
    // For vdbExport and 8 this gives "vdblink cannot write the file (vdblink result 8)"; vdbImport
    // has no row for 8 and gives "vdblink result 8". The inner parentheses make a std::string
    // first, as two character pointers cannot be added.
    for (const ResultWord& r : kResults)
        if (r.source == source && r.code == code) return r.words + (" (" + result + ")");
    return result;
}

}  // namespace osktool
