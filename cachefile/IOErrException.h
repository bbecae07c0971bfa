// IOErrException: the failure of a read or write of a cache file.
//
// It carries nothing: the primitive that throws it has logged what failed. The reader catches it
// once at the end of ImportOsk and turns it into a result code; the writer catches it once in
// writeCacheFile. It never leaves the library.
#pragma once

class IOErrException {};
