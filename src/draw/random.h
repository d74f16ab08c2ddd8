#pragma once

#include <QtGlobal>

namespace lotdraw::draw {

// The draw's generator: one 32-bit state for the whole run, advanced as
// state = state * 22695477 + 1 (mod 2^32). Used on the window's thread only.

// The next value, 0 to 32767: (state >> 16) & 0x7FFF after advancing. A generator that was never
// seeded seeds itself from the system's entropy first, so no run is ever predictable.
int NextRandom();

// Seeds the state from the operating system's entropy source, then advances it one step. main()
// calls it once at start-up.
void SeedRandomFromEntropy();

// Sets the state, then advances it one step, as start-up does. Tests only: the program never
// calls it. State 1 gives 130 as the first value.
void SeedRandomForTesting(quint32 state);

} // namespace lotdraw::draw
