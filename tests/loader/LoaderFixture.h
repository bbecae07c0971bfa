// Frame files on disk for the loader's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/CacheFileBuilder.h"
#include "support/TempDir.h"

namespace osk {
namespace test {

// A plain-layout frame with the given record block over a grid of nx x ny x nz cells.
inline std::string gridFrame(std::uint32_t mask, std::int32_t nx, std::int32_t ny, std::int32_t nz,
                             const std::vector<std::int32_t>& block, std::int32_t frameNumber = 1) {
    CacheFileBuilder f;
    f.magic().mask(mask).grid(nx, ny, nz, block).frameNumber(frameNumber).end();
    return f.bytes();
}

// A small valid frame, numbered as given.
inline std::string smallFrame(std::int32_t frameNumber = 1) {
    return gridFrame(1u << 2, 2, 1, 1, channelRecord(2, constantRecord(2, 1.5f)), frameNumber);
}

}  // namespace test
}  // namespace osk
