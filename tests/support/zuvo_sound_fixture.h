/* Coded sound for container fixtures: a track whose packets carry a tone, a number of coded
 * sound frames per picture, made with the sound encoder; the test gets the samples as the
 * sound decoder alone makes them. */
#ifndef ZUVO_TESTS_SUPPORT_SOUND_FIXTURE_H
#define ZUVO_TESTS_SUPPORT_SOUND_FIXTURE_H

#include <cstdint>
#include <vector>

#include "tests/support/zuvo_container_writer.h"

/* Adds a track (DCT variant, id 0) to every frame of fx, each packet holding per_picture
 * coded sound frames; *decoded gets the decoded PCM (16-bit, or unsigned 8-bit for an 8-bit
 * track) in order. */
void ZuvoFixtureAddTone(ZuvoFixture *fx, uint32_t rate, uint32_t channels, uint32_t bits,
                        std::vector<uint8_t> *decoded, uint32_t per_picture = 1);

#endif
