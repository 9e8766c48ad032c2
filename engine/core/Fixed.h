#pragma once
// Signed 16.16 fixed point: the only number type the match simulation uses for
// times, positions and speeds, so that every machine computes the same values.
#include <cstdint>

namespace Orvel {

class Fixed {
public:
    static constexpr int32_t kOne = 65536;

    constexpr Fixed() = default;
    static constexpr Fixed FromRaw(int32_t raw) { return Fixed(raw, 0); }
    static constexpr Fixed FromInt(int32_t i) { return Fixed(static_cast<int32_t>(static_cast<uint32_t>(i) << 16), 0); }
    // Numerator / denominator, truncated toward zero (for constants such as 1/2).
    static constexpr Fixed FromRatio(int32_t num, int32_t den) {
        return Fixed(static_cast<int32_t>((static_cast<int64_t>(num) * kOne) / den), 0);
    }
    // Seconds as float to Fixed, truncated toward zero (the frame loop's time step).
    static Fixed FromFloat(float f) { return Fixed(static_cast<int32_t>(f * 65536.0f), 0); }

    constexpr int32_t Raw() const { return raw; }
    // Integer part, rounding toward minus infinity (the cell a position lies in).
    constexpr int32_t Floor() const { return raw >> 16; }
    constexpr int32_t Frac() const { return raw & 0xFFFF; }
    // For drawing only: never used in a decision of the simulation.
    float ToFloat() const { return static_cast<float>(raw) / 65536.0f; }

    constexpr Fixed operator+(Fixed o) const {
        return FromRaw(static_cast<int32_t>(static_cast<uint32_t>(raw) + static_cast<uint32_t>(o.raw)));
    }
    constexpr Fixed operator-(Fixed o) const {
        return FromRaw(static_cast<int32_t>(static_cast<uint32_t>(raw) - static_cast<uint32_t>(o.raw)));
    }
    constexpr Fixed operator-() const { return FromRaw(static_cast<int32_t>(0u - static_cast<uint32_t>(raw))); }
    constexpr Fixed operator*(Fixed o) const {
        return FromRaw(static_cast<int32_t>((static_cast<int64_t>(raw) * o.raw) >> 16));
    }
    constexpr Fixed operator/(Fixed o) const {
        return o.raw == 0 ? Fixed() : FromRaw(static_cast<int32_t>((static_cast<int64_t>(raw) * kOne) / o.raw));
    }
    constexpr Fixed operator*(int32_t i) const { return FromRaw(static_cast<int32_t>(static_cast<int64_t>(raw) * i)); }
    constexpr Fixed operator/(int32_t i) const { return i == 0 ? Fixed() : FromRaw(raw / i); }
    Fixed& operator+=(Fixed o) { return *this = *this + o; }
    Fixed& operator-=(Fixed o) { return *this = *this - o; }
    Fixed& operator*=(Fixed o) { return *this = *this * o; }

    constexpr bool operator==(Fixed o) const { return raw == o.raw; }
    constexpr bool operator!=(Fixed o) const { return raw != o.raw; }
    constexpr bool operator<(Fixed o) const { return raw < o.raw; }
    constexpr bool operator<=(Fixed o) const { return raw <= o.raw; }
    constexpr bool operator>(Fixed o) const { return raw > o.raw; }
    constexpr bool operator>=(Fixed o) const { return raw >= o.raw; }

private:
    constexpr Fixed(int32_t r, int) : raw(r) {}
    int32_t raw = 0;
};

}  // namespace Orvel
