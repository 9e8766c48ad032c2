#pragma once
// 4 x 4 float matrices as GL expects them: column-major, element (column c,
// row r) at index c * 4 + r.
#include <cstdint>

namespace Orvel {

struct Matrix4 {
    float m[16];

    static Matrix4 Identity();
    static Matrix4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4 Translation(float x, float y, float z);
    static Matrix4 Scaling(float x, float y, float z);
    // Rotation by degrees about (x, y, z); the axis is normalised when asked
    // (a zero axis gives the identity).
    static Matrix4 Rotation(float degrees, float x, float y, float z, bool normalise);

    bool IsIdentity() const;
    // this * other (other applied first to a point).
    Matrix4 operator*(const Matrix4& other) const;
    // (x, y) -> (m00 x + m10 y + m30, m01 x + m11 y + m31).
    void TransformPoint(float& x, float& y) const;
};

}  // namespace Orvel
