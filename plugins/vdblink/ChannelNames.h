// The grid names ExportFrame gives the frame channels.
#pragma once

#include <string>

namespace vdblink {

// "<Word>_mrl" for channel 0..31: the loader's own names for the channels it maps
// ("Temperature_mrl", "Smoke_mrl", "VelocityX_mrl" ... "Fuel_mrl"), and names of the same
// pattern for the others ("Speed_mrl", "Wavelet_mrl", "Channel11_mrl" ...).
std::string exportedGridName(int channel);

}  // namespace vdblink
