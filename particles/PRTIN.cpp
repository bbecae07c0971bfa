/*
 * Unpacks bit planes in parallel. The constructor derives the particle count from the size of the
 * decoded buffer, unpack() splits that count into ranges, and each job adds its range's length to
 * one atomic counter, whose total decides success.
 */
#include "particles/PRTIN.h"

#include "oskloader/constants.h"
#include "particles/BitPlanes.h"

PRTIN::PRTIN(const std::uint32_t* planes, int channel, iArray<char, std::int64_t, 0>* decoded)
    : planes_(planes), channel_(channel), decoded_(decoded) {
    words_ = osk::particleChannelLayout(channel_).words;
    // The division drops a remainder: 100 bytes at 3 words give 100 / 12 = 8 particles. A channel
    // without words gets 0, which unpack() accepts as nothing to do.
    particles_ = words_ > 0 ? decoded_->Count() / (words_ * 4) : 0;
}

const char* PRTIN::getName() {
    return "MT PRTIN";
}

bool PRTIN::unpack() {
    if (particles_ <= 0) return true;
    if (!init(-1) || !splitRange(particles_)) return false;
    runProc(this, &PRTIN::unpackRange, nullptr);
    return unpacked_.load() == particles_;
}

void PRTIN::unpackRange(PRTIN* self, Job* job) {
    osk::particles::unpackBitPlanes(self->planes_, self->particles_, self->words_, job->begin,
                                    job->end,
                                    reinterpret_cast<std::uint32_t*>(self->decoded_->Data()));
    self->unpacked_.fetch_add(job->end - job->begin);
}
