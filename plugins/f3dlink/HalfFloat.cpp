/*
 * Fills the 65536-entry table during the first call; C++ makes concurrent first callers wait until
 * it is complete.
 */
#include "HalfFloat.h"

#include <vector>

namespace f3d {

const float* halfTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::uint32_t h = 0; h < 65536; ++h) t[h] = halfToFloat(static_cast<std::uint16_t>(h));
        return t;
    }();
    return table.data();
}

}  // namespace f3d
