/*
 * Keeps one shared generator state that both seeding functions set through the same helper and
 * that each drawn value steps forward.
 */
#include "draw/random.h"

#include <random>

namespace lotdraw::draw {

namespace {

quint32 g_state = 1;
bool g_seeded = false;

void advance()
{
    // Unsigned overflow wraps, which supplies the modulo; a signed type would not guarantee it.
    g_state = g_state * 22695477u + 1u;
}

// Seeding with 1 leaves the state at 22695478, so its value, 346, is skipped.
void seed(quint32 state)
{
    g_state = state;
    g_seeded = true;
    advance(); // the start-up step, whose value nobody sees
}

} // namespace

int NextRandom()
{
    if (!g_seeded)
        SeedRandomFromEntropy();
    advance();
    return int((g_state >> 16) & 0x7FFFu);
}

void SeedRandomFromEntropy()
{
    std::random_device source;
    seed(quint32(source()));
}

void SeedRandomForTesting(quint32 state)
{
    seed(state);
}

} // namespace lotdraw::draw
