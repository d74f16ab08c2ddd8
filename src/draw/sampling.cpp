/*
 * Does unsigned 128-bit arithmetic on pairs of 64-bit halves and turns random words into weighted
 * picks. The overflow results of add and multiply tell Count when a sum stops being exact.
 * pickWeighted then walks the weights with either an exact Wide target or a double one.
 */
#include "draw/sampling.h"

#include <bit>

namespace lotdraw::draw::sampling {

namespace {

// a * b as 128 bits, from 32-bit halves so that no compiler's own type is needed.
Wide multiply(quint64 a, quint64 b)
{
    const quint64 a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const quint64 b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const quint64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three terms below 2^32 cannot overflow 64 bits; the top half of their sum carries into the
    // high word.
    const quint64 middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

} // namespace

bool add(const Wide &a, const Wide &b, Wide &sum)
{
    sum.low = a.low + b.low;
    const quint64 carry = sum.low < a.low ? 1 : 0;
    sum.high = a.high + b.high;
    const bool over = sum.high < a.high;
    sum.high += carry;
    return !over && sum.high >= carry;
}

bool multiply(const Wide &a, const Wide &b, Wide &product)
{
    // Two nonzero high halves already make the product at least 2^128.
    if (a.high != 0 && b.high != 0)
        return false;
    product = multiply(a.low, b.low);
    const Wide cross = multiply(a.high != 0 ? a.high : b.high, a.high != 0 ? b.low : a.low);
    if (cross.high != 0)
        return false;
    product.high += cross.low;
    return product.high >= cross.low;
}

Wide subtract(const Wide &a, const Wide &b)
{
    return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

Wide uniformWideBelow(const Wide &n)
{
    if (n.high == 0)
        return {0, draw::uniformBelow(n.low)};
    const Wide last = subtract(n, {0, 1});
    const quint64 mask = ~quint64(0) >> std::countl_zero(last.high);
    for (;;) {
        // The high half takes the first word; an out-of-range pair is redrawn whole, keeping
        // values equally likely.
        const Wide value{randomWord() & mask, randomWord()};
        if (value < n)
            return value;
    }
}

size_t pickWeighted(const std::vector<Count> &weights)
{
    Q_ASSERT(!weights.empty());
    Count total;
    for (const Count &w : weights)
        total = total + w;
    if (total.exact()) {
        // With weights 2, 0, 3, a target of 4 drops to 2, skips the zero and picks index 2.
        Wide target = uniformWideBelow(total.wide());
        for (size_t i = 0;; ++i) {
            const Wide &w = weights[i].wide();
            if (target < w || i + 1 == weights.size())
                return i;
            target = subtract(target, w);
        }
    }
    // Scaling by the total's exponent keeps the sum below 1, so huge counts fit a double.
    const int shift = total.approximate().exponent();
    double target = std::ldexp(double(randomWord() >> 11), -53) * total.approximate().scaled(shift);
    size_t last = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        const double w = weights[i].approximate().scaled(shift);
        if (w <= 0)
            continue;
        if (target < w)
            return i;
        target -= w;
        // Remembers a positive weight, so the fallback cannot return a zero one.
        last = i;
    }
    return last; // only rounding gets here
}
} // namespace lotdraw::draw::sampling
