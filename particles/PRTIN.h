// PRTIN: the job that unpacks the bit planes of a method-4 particle channel into its decoded
// words. Each job of the framework takes one contiguous range of particles, so jobs never share
// an output word; they only read the planes.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundations/iArray.h"
#include "jobs/MTJobs.h"

class PRTIN : public MTJobs {
public:
    // `planes` holds bitPlaneWords(N, words(channel)) words, where N = decoded length /
    // (words x 4); `decoded` is already sized to the channel.
    PRTIN(const std::uint32_t* planes, int channel, iArray<char, std::int64_t, 0>* decoded);

    const char* getName() override;

    // Splits the particles over the default number of jobs and runs them to completion. False
    // when the jobs could not be set up or did not cover every particle.
    bool unpack();

private:
    static void unpackRange(PRTIN* self, Job* job);

    const std::uint32_t* planes_;
    int channel_;
    iArray<char, std::int64_t, 0>* decoded_;
    int words_;
    std::int64_t particles_;
    std::atomic<std::int64_t> unpacked_{0};
};
