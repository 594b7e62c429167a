#pragma once

#include <cmath>

namespace quorin {

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
};

// A 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty). Depth (z) adds up and
// is not rotated; the game is flat.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, tz = 0, sz = 1;

    static Affine2 FromTRS(Vec3 position, float rotationDegrees, Vec3 scale);
    Affine2 operator*(const Affine2& inner) const;
    Vec3 Apply(Vec3 point) const;
    Affine2 Inverse() const;
    // Splits into position, rotation (degrees) and scale; a mirrored transform comes back
    // with a negative y scale. Skew, which nested non-uniform scales can make, is dropped.
    void Decompose(Vec3& position, float& rotationDegrees, Vec3& scale) const;
};

inline constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

inline Affine2 Affine2::FromTRS(Vec3 position, float rotationDegrees, Vec3 scale) {
    float radians = rotationDegrees * kDegreesToRadians;
    float cosine = std::cos(radians);
    float sine = std::sin(radians);
    return {cosine * scale.x, sine * scale.x, -sine * scale.y, cosine * scale.y,
            position.x,       position.y,     position.z,      scale.z};
}

inline Affine2 Affine2::operator*(const Affine2& in) const {
    return {a * in.a + c * in.b,        b * in.a + d * in.b,        a * in.c + c * in.d, b * in.c + d * in.d,
            a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty, tz + in.tz * sz,     sz * in.sz};
}

inline Vec3 Affine2::Apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, tz + p.z * sz}; }

inline Affine2 Affine2::Inverse() const {
    float det = a * d - b * c;
    if (det == 0 || sz == 0) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty), -tz / sz, 1 / sz};
}

inline void Affine2::Decompose(Vec3& position, float& rotationDegrees, Vec3& scale) const {
    position = {tx, ty, tz};
    float scaleX = std::sqrt(a * a + b * b);
    float det = a * d - b * c;
    rotationDegrees = scaleX == 0 ? 0 : std::atan2(b, a) / kDegreesToRadians;
    scale = {scaleX, scaleX == 0 ? std::sqrt(c * c + d * d) : det / scaleX, sz};
}

}  // namespace quorin
