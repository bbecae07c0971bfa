// Reading a fixture from memory into a fresh frame, with the log captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "frame/MirelanFrame.h"
#include "support/CacheFileBuilder.h"
#include "writer/LogFile.h"

namespace osk {
namespace test {

struct ReadResult {
    int result;
    std::string log;
};

inline ReadResult readFrame(MirelanFrameData& frame, const std::string& bytes,
                            bool headerOnly = false) {
    LogFile log;
    cachefile::MemorySource source(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    int result = cachefile::importOskFrame(frame, source, "mem.osk", headerOnly);
    return {result, log.text()};
}

inline const char* brokenMessage() {
    return "MirelanFrameData::ImportOsk broken or bad memory allocation. File is: mem.osk\n";
}

}  // namespace test
}  // namespace osk
