#include "draw/random.h"

#include "common/error.h"
#include "common/os_random.h"

#include <array>
#include <bit>

namespace lotdraw::draw {

namespace {

std::function<quint64()> g_testWords;

// Words fetched from the system a batch at a time: one call of the system per draw of a sheet.
std::array<quint64, 64> g_batch;
size_t g_next = g_batch.size();

quint64 systemWord()
{
    if (g_next == g_batch.size()) {
        QString reason;
        if (!os::randomBytes(g_batch.data(), sizeof g_batch, &reason))
            throw Error(QStringLiteral("Нет случайных чисел от системы: %1").arg(reason));
        g_next = 0;
    }
    const quint64 word = g_batch[g_next];
    g_batch[g_next++] = 0; // a word is given once and not kept
    return word;
}

} // namespace

quint64 randomWord()
{
    return g_testWords ? g_testWords() : systemWord();
}

quint64 uniformBelow(quint64 n)
{
    if (n <= 1)
        return 0;
    const quint64 mask = ~quint64(0) >> std::countl_zero(n - 1);
    for (;;) {
        const quint64 value = randomWord() & mask;
        if (value < n)
            return value;
    }
}

void setRandomWordsForTesting(std::function<quint64()> words)
{
    g_testWords = std::move(words);
}

} // namespace lotdraw::draw
