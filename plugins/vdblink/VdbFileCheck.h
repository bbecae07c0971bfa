// A walk over an OpenVDB file's bytes, made before OpenVDB reads any of them.
//
// OpenVDB 10 trusts what it reads: a string or metadata length becomes an allocation of that
// many bytes, a root node's child count a loop that makes a node per turn whether or not the
// file holds it, the byte count of a stored chunk is read into the chunk's buffer before it is
// compared with the buffer's size, and blosc is handed a chunk whose header may claim more bytes
// than were read. The walk reads the file as OpenVDB 10 does (format versions 222 to 224;
// newer ones as 224) and holds every length, count and chunk header against the bytes that are
// left (in the file, in the grid, in the metadata item) and against what the grid allows (the
// values of a node, the leaves of a grid), and the layout against the one OpenVDB writes. A file
// that passes gives OpenVDB nothing that makes it reach outside a buffer or allocate more than
// the file can justify. What is not walked is in README.md ("Damaged files").
#pragma once

namespace vdblink {

enum class FileWalk {
    Headers,  // file header, file metadata, grid table, each grid's metadata and transform
    Trees,    // and each grid's tree (topology and values) for the trees the plug-in reads
};

// kOk when the file passes the walk to the given depth, kUnreadableFile when it does not (or
// cannot be opened), kTooLarge when memory for the walk ran out.
int checkVdbFile(const char* fileName, FileWalk depth);

}  // namespace vdblink
