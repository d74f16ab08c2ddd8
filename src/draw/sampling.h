#pragma once

#include "draw/random.h"

#include <QtGlobal>
#include <cmath>
#include <compare>
#include <utility>
#include <vector>

// Exact counts of placements and the uniform choices made from them: the arithmetic under the
// draw with teams, kept apart from its search so that each can be read on its own.
namespace lotdraw::draw::sampling {

// An unsigned 128-bit number: counts of labellings on every sheet of up to 32 places (32! is
// below 2^118).
struct Wide {
    quint64 high = 0;
    quint64 low = 0;
    auto operator<=>(const Wide &) const = default;
};

// a * b, and a + b: false when the result does not fit 128 bits.
bool multiply(const Wide &a, const Wide &b, Wide &product);
bool add(const Wide &a, const Wide &b, Wide &sum);
// a - b, for a not below b.
Wide subtract(const Wide &a, const Wide &b);

// A uniform number from 0 to n - 1 (n above 0), by rejection as uniformBelow draws.
Wide uniformWideBelow(const Wide &n);

// A uniformly random order of `items` (Fisher and Yates), every swap an exact uniformBelow.
template <class T> void shuffle(std::vector<T> &items)
{
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[size_t(uniformBelow(quint64(i)))]);
}

// An approximate number for counts past 128 bits, which only sheets of hundreds of places reach:
// a double mantissa in [0.5, 1) with an exponent of its own.
class Approximate {
public:
    Approximate() = default;
    explicit Approximate(double value) { set(value, 0); }

    Approximate operator*(const Approximate &other) const
    {
        Approximate product;
        product.set(m_mantissa * other.m_mantissa, m_exponent + other.m_exponent);
        return product;
    }
    Approximate operator+(const Approximate &other) const
    {
        if (other.isZero())
            return *this;
        if (isZero())
            return other;
        const Approximate &big = m_exponent >= other.m_exponent ? *this : other;
        const Approximate &small = m_exponent >= other.m_exponent ? other : *this;
        Approximate sum;
        sum.set(big.m_mantissa + std::ldexp(small.m_mantissa, small.m_exponent - big.m_exponent),
                big.m_exponent);
        return sum;
    }
    bool isZero() const { return m_mantissa == 0; }
    // The value is below 2^exponent().
    int exponent() const { return m_exponent; }
    // The value divided by 2^shift (0 when that underflows).
    double scaled(int shift) const { return std::ldexp(m_mantissa, m_exponent - shift); }

private:
    void set(double mantissa, int exponent)
    {
        int e = 0;
        m_mantissa = std::frexp(mantissa, &e);
        m_exponent = m_mantissa == 0 ? 0 : exponent + e;
    }

    double m_mantissa = 0;
    int m_exponent = 0;
};

// A number of labellings: exact while it fits 128 bits, approximate beyond.
class Count {
public:
    Count() = default;
    explicit Count(quint64 value) : m_wide{0, value}, m_approximate(double(value)) {}

    Count operator*(const Count &other) const
    {
        Count product;
        product.m_exact =
            m_exact && other.m_exact && multiply(m_wide, other.m_wide, product.m_wide);
        product.m_approximate = m_approximate * other.m_approximate;
        return product;
    }
    Count operator+(const Count &other) const
    {
        Count sum;
        sum.m_exact = m_exact && other.m_exact && add(m_wide, other.m_wide, sum.m_wide);
        sum.m_approximate = m_approximate + other.m_approximate;
        return sum;
    }
    bool isZero() const { return m_approximate.isZero(); }
    bool exact() const { return m_exact; }
    const Wide &wide() const { return m_wide; }
    const Approximate &approximate() const { return m_approximate; }

private:
    bool m_exact = true;
    Wide m_wide;
    Approximate m_approximate;
};

// Picks i with probability weights[i] / (the sum); some weight is positive. Exact while the sum
// is; past 128 bits the weights are rounded to 53 bits, and so is the fraction that picks.
size_t pickWeighted(const std::vector<Count> &weights);

} // namespace lotdraw::draw::sampling
