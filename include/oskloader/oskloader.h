// oskloader: the host's view of the library.
//
// A host asks for a frame of a fluid cache by file name and gets an IOsk; it reads grid
// channels and particle groups through the interface's virtual operations and gives the object
// back with deleteIOsk. This header is all a host needs.
#pragma once

#include "oskloader/export.h"

// The library's version: one byte each for major, minor and patch in the low three bytes
// (0x30400 is 3.4.0).
OSK_EXTERN_C OSK_API unsigned int MirelanSDKGetVersionNumber();
