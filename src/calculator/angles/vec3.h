#pragma once

#include "lanes.h"

namespace osmira {

// A position or direction in the Earth-fixed frame (ITRS, as WGS84), metres:
// of one point, or of several in lanes (see lanes.h).
template <class Real>
struct Vec3Of {
    Real x{};
    Real y{};
    Real z{};
};
using Vec3 = Vec3Of<double>;

template <class Real>
inline Vec3Of<Real> operator+(Vec3Of<Real> a, Vec3Of<Real> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <class Real>
inline Vec3Of<Real> operator-(Vec3Of<Real> a, Vec3Of<Real> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// k is a double, or lanes like the vector's.
template <class Scale, class Real>
inline Vec3Of<Real> operator*(Scale k, Vec3Of<Real> a) { return {k * a.x, k * a.y, k * a.z}; }
template <class Real>
inline Real dot(Vec3Of<Real> a, Vec3Of<Real> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class Real>
inline Real norm(Vec3Of<Real> a) { return squareRoot(dot(a, a)); }

} // namespace osmira
