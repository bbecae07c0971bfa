// Small valid cache files of every version and layout, with every grid record form: the
// starting points of the fuzzers' seeds and of the damaged-file sweep.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace osk {
namespace test {

// (name, file bytes) pairs.
std::vector<std::pair<std::string, std::string>> sampleFrames();

}  // namespace test
}  // namespace osk
