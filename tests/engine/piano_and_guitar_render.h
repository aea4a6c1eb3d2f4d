#pragma once
// Helpers for the instrument render tests.
#include <QColor>

#include <cstdlib>

namespace kv::testing {

// Whether two colours are within tol of each other in every channel.
inline bool Near(QColor a, QColor b, int tol)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
        && std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace kv::testing
