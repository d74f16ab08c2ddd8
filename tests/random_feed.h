#pragma once

// Feeds the draw's random words for a scope: chosen ones (uniformBelow(n) takes a word below n as
// it is, so a test can name the values it wants), or those of a seeded generator, so that a test
// of many draws gives the same result on every run.

#include "draw/random.h"

#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <vector>

// The seed of a generator whose words a FedRandom gives.
struct Seed {
    quint64 value;
};

class FedRandom {
public:
    // These words, then a failure of the test should the draw ask for more.
    explicit FedRandom(std::vector<quint64> words) : m_words(words.begin(), words.end())
    {
        lotdraw::draw::setRandomWordsForTesting([this] {
            ++m_used;
            if (m_words.empty()) {
                ADD_FAILURE() << "the draw asked for more random words than the test gave";
                return quint64(0);
            }
            const quint64 word = m_words.front();
            m_words.pop_front();
            return word;
        });
    }
    // The words of a generator seeded so.
    explicit FedRandom(Seed seed) : m_generator(seed.value)
    {
        lotdraw::draw::setRandomWordsForTesting([this] {
            ++m_used;
            return quint64(m_generator());
        });
    }
    ~FedRandom() { lotdraw::draw::setRandomWordsForTesting({}); }
    FedRandom(const FedRandom &) = delete;
    FedRandom &operator=(const FedRandom &) = delete;

    size_t used() const { return m_used; }
    size_t left() const { return m_words.size(); }

private:
    std::deque<quint64> m_words;
    std::mt19937_64 m_generator;
    size_t m_used = 0;
};
