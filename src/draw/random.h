#pragma once

#include <QtGlobal>
#include <functional>

namespace lotdraw::draw {

// Every random choice of the draw comes from here: bits of the operating system's cryptographic
// source, so that no one who sees some draws can work out the next. Used on the window's thread
// only.

// 64 bits from the source. Throws lotdraw::Error when the system gives none.
quint64 randomWord();

// A whole number from 0 to n - 1, each exactly as likely: the bits for the smallest power of two
// not below n are drawn until they fall below n. 0 for n of 0 or 1, with nothing drawn. Throws as
// randomWord does.
quint64 uniformBelow(quint64 n);

// Tests only: the words randomWord gives, in place of the system's (an empty function restores
// the system's), so that a test can feed the draw a chosen sequence.
void setRandomWordsForTesting(std::function<quint64()> words);

} // namespace lotdraw::draw
