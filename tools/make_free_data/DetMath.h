#pragma once
// Sine, cosine and arc tangent for the pictures, computed with plain IEEE
// double arithmetic only. The pixels (and so the data set's pixel total that
// the game checks) then do not depend on which C maths library made them.
#include <cmath>

namespace FreeData {

namespace detail {

// sin and cos of r in [-pi/4, pi/4] by their series (error far below float precision).
inline double SinSeries(double r) {
    double r2 = r * r;
    return r * (1 - r2 / 6 * (1 - r2 / 20 * (1 - r2 / 42 * (1 - r2 / 72 * (1 - r2 / 110 * (1 - r2 / 156))))));
}
inline double CosSeries(double r) {
    double r2 = r * r;
    return 1 - r2 / 2 * (1 - r2 / 12 * (1 - r2 / 30 * (1 - r2 / 56 * (1 - r2 / 90 * (1 - r2 / 132 * (1 - r2 / 182))))));
}

constexpr double kHalfPi = 1.57079632679489661923;

inline double SinCos(double x, bool wantCos) {
    double k = std::nearbyint(x / kHalfPi);
    double r = x - k * kHalfPi;
    long q = static_cast<long>(k) + (wantCos ? 1 : 0);
    q &= 3;
    switch (q) {
        case 0: return SinSeries(r);
        case 1: return CosSeries(r);
        case 2: return -SinSeries(r);
        default: return -CosSeries(r);
    }
}

inline double AtanSeries(double t) {  // |t| <= 0.2
    double t2 = t * t, sum = 0, term = t;
    for (int n = 0; n < 12; ++n) {
        sum += term / (2 * n + 1);
        term *= -t2;
    }
    return sum;
}

inline double Atan(double t) {
    if (std::isnan(t)) return t;
    bool invert = std::fabs(t) > 1;
    double u = invert ? 1 / t : t;
    // Two halvings: atan(u) = 2 atan(u / (1 + sqrt(1 + u^2))).
    u = u / (1 + std::sqrt(1 + u * u));
    u = u / (1 + std::sqrt(1 + u * u));
    double a = 4 * AtanSeries(u);
    if (invert) a = (t > 0 ? kHalfPi : -kHalfPi) - a;
    return a;
}

}  // namespace detail

inline float Sin(float x) { return static_cast<float>(detail::SinCos(x, false)); }
inline float Cos(float x) { return static_cast<float>(detail::SinCos(x, true)); }

inline float Atan2(float y, float x) {
    constexpr double kPi = 3.14159265358979323846;
    if (x > 0) return static_cast<float>(detail::Atan(static_cast<double>(y) / x));
    if (x < 0) return static_cast<float>(detail::Atan(static_cast<double>(y) / x) + (y >= 0 ? kPi : -kPi));
    return y > 0 ? static_cast<float>(detail::kHalfPi) : (y < 0 ? static_cast<float>(-detail::kHalfPi) : 0.0f);
}

}  // namespace FreeData
