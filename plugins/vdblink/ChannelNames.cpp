/*
 * Builds a grid name from a channel number: a word from a fixed table, or "Channel" and the number
 * where the table has none, followed by "_mrl".
 */
#include "ChannelNames.h"

namespace vdblink {

std::string exportedGridName(int channel) {
    // The position in the table is the channel number, so the null entries must stay to keep later
    // words in place. The size 22 is repeated in the range test below.
    static const char* const kWords[22] = {nullptr,
                                           "Temperature",
                                           "Smoke",
                                           "Speed",
                                           "VelocityX",
                                           "VelocityY",
                                           "VelocityZ",
                                           "ColorR",
                                           "ColorG",
                                           "ColorB",
                                           "Fuel",
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           "Wavelet",
                                           "AdvectionOriginX",
                                           "AdvectionOriginY",
                                           "AdvectionOriginZ",
                                           nullptr,
                                           "TextureU",
                                           "TextureV",
                                           "TextureW"};
    std::string word;
    // The range is tested before the table is indexed. Channel 14 gives "Wavelet_mrl", while 11 (a
    // null entry) and 25 (past the table) give "Channel11_mrl" and "Channel25_mrl".
    if (channel >= 0 && channel < 22 && kWords[channel])
        word = kWords[channel];
    else
        word = "Channel" + std::to_string(channel);
    return word + "_mrl";
}

}  // namespace vdblink
