/*
 * Builds the common transform matrices by starting from the identity and filling in only the
 * elements each one changes. Matrices are multiplied and applied to points in the column-major
 * layout described in the header.
 */
#include "Matrix4.h"

#include <cmath>

namespace Orvel {

Matrix4 Matrix4::Identity() {
    Matrix4 r = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return r;
}

Matrix4 Matrix4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4 r = Identity();
    const float w = right - left, h = top - bottom, d = zFar - zNear;
    // A box with zero width, height or depth would divide by zero, so the identity is returned
    // instead.
    if (w == 0.0f || h == 0.0f || d == 0.0f) return r;
    r.m[0] = 2.0f / w;
    r.m[5] = 2.0f / h;
    // The depth scale is negated, as in GL's orthographic projection.
    r.m[10] = -2.0f / d;
    r.m[12] = -(right + left) / w;
    r.m[13] = -(top + bottom) / h;
    r.m[14] = -(zFar + zNear) / d;
    return r;
}

Matrix4 Matrix4::Translation(float x, float y, float z) {
    Matrix4 r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix4 Matrix4::Scaling(float x, float y, float z) {
    Matrix4 r = Identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Builds an axis-angle rotation in column-major order. The formula assumes a unit axis, so without
// normalise the caller's vector is used exactly as given.
Matrix4 Matrix4::Rotation(float degrees, float x, float y, float z, bool normalise) {
    if (normalise) {
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len == 0.0f) return Identity();
        x /= len;
        y /= len;
        z /= len;
    }
    // Converts degrees to radians, so 90 becomes about 1.5708.
    const float a = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    Matrix4 r = Identity();
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    return r;
}

// Uses exact float comparison, so any rounding error makes the result false.
bool Matrix4::IsIdentity() const {
    const Matrix4 id = Identity();
    for (int i = 0; i < 16; ++i)
        if (m[i] != id.m[i]) return false;
    return true;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float v = 0.0f;
            // Element (row, c) is the dot product of row row of this matrix and column c of other.
            for (int k = 0; k < 4; ++k) v += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = v;
        }
    return r;
}

// z is taken as 0 and w as 1, with no perspective divide. A translation by (3, 4) maps (1, 1) to
// (4, 5).
void Matrix4::TransformPoint(float& x, float& y) const {
    const float nx = m[0] * x + m[4] * y + m[12];
    const float ny = m[1] * x + m[5] * y + m[13];
    x = nx;
    y = ny;
}

}  // namespace Orvel
