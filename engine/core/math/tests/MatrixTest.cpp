#include "engine/core/math/Matrix.h"

#include "engine/core/math/Quat.h"
#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

using mathtest::ExpectMatrixNear;
using mathtest::ExpectVectorNear;

Vector3 MatrixTestTransformPoint(const Matrix& m, const Vector3& p) {
    Vector3 r = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    r.w = 0.0f;
    return r;
}

Matrix MatrixTestRigid(Vector3 axis, float angle, Vector3 translation) {
    Quat q;
    QuatFromAxisAngle(q, axis, angle);
    Matrix m;
    QuatToMatrix(m, q);
    m[3] = {translation.x, translation.y, translation.z, 1.0f};
    return m;
}

TEST(MatrixTest, MultiplyAppliesTheRightHandArgumentLast) {
    const Matrix a = MatrixTestRigid(Vector3{0, 0, 1}, 1.5707964f, Vector3{1, 2, 3});
    const Matrix b = MatrixTestRigid(Vector3{1, 1, 0}, 0.8f, Vector3{-4, 0, 2});
    Matrix out;
    MatrixMultiply(out, b, a);
    const Vector3 p{0.5f, -1.0f, 2.0f};
    ExpectVectorNear(MatrixTestTransformPoint(out, p),
                     MatrixTestTransformPoint(b, MatrixTestTransformPoint(a, p)), 5e-6f);
    EXPECT_NEAR(out[3].w, 1.0f, 0.0f);

    // The 3 x 3 product ignores translations and a's w lanes.
    Matrix a2 = a;
    a2[0].w = 5.0f;
    MatrixMultiply3x3(out, b, a2);
    Matrix expected;
    MatrixMultiply(expected, b, a);
    expected[3] = {0, 0, 0, 1};
    ExpectMatrixNear(out, expected, 1e-6f);

    // Output aliasing an input.
    Matrix alias = a;
    MatrixMultiply(alias, b, alias);
    MatrixMultiply(expected, b, a);
    ExpectMatrixNear(alias, expected, 0.0f);
}

TEST(MatrixTest, InversesUndoTheTransform) {
    const Matrix rigid = MatrixTestRigid(Vector3{0.2f, -0.7f, 0.4f}, 2.1f, Vector3{10, -3, 0.5f});
    Matrix inverse;
    InvertRigidTransform(inverse, rigid);
    Matrix product;
    MatrixMultiply(product, inverse, rigid);
    ExpectMatrixNear(product, Matrix::Identity(), 2e-6f);
    EXPECT_EQ(inverse[0].w, 0.0f);
    EXPECT_EQ(inverse[3].w, 1.0f);

    Matrix general;
    general[0] = {2, 1, 0, 0.5f};
    general[1] = {0, 3, -1, 0};
    general[2] = {1, 0, 4, 0};
    general[3] = {5, -2, 1, 1};
    MatrixInverse(inverse, general);
    MatrixMultiply(product, inverse, general);
    ExpectMatrixNear(product, Matrix::Identity(), 2e-6f);
    MatrixMultiply(product, general, inverse);
    ExpectMatrixNear(product, Matrix::Identity(), 2e-6f);
    MatrixInverse(inverse, rigid);
    Matrix rigidInverse;
    InvertRigidTransform(rigidInverse, rigid);
    ExpectMatrixNear(inverse, rigidInverse, 5e-6f);

    Matrix singular;
    singular[2] = {0, 0, 0, 0};
    MatrixInverse(inverse, singular);
    EXPECT_FALSE(std::isfinite(inverse[0].x) && std::isfinite(inverse[1].y) && std::isfinite(inverse[2].z));
}

TEST(MatrixTest, InverseTransformPointExpressesAPointInTheAxes) {
    const Matrix m = MatrixTestRigid(Vector3{0, 0, 1}, 1.5707964f, Vector3{100, 100, 100});
    Vector3 out;
    // The axes are x' = +y, y' = -x: the point 2 along +y from the origin is 2 along x'.
    InverseTransformPoint(m, Vector3{1, 1, 1}, Vector3{1, 3, 1}, out);
    ExpectVectorNear(out, Vector3{2, 0, 0}, 1e-6f);
    InverseTransformPoint(m, Vector3{1, 1, 1}, Vector3{-1, 1, 4}, out);
    ExpectVectorNear(out, Vector3{0, 2, 3}, 1e-6f);
}

TEST(MatrixTest, RotateAxisMatchesMultiplyingByTheElementaryRotation) {
    const float s = std::sin(0.6f);
    const float c = std::cos(0.6f);
    Matrix rx;
    rx[1] = {0, c, s, 0};
    rx[2] = {0, -s, c, 0};
    Matrix ry;
    ry[0] = {c, 0, -s, 0};
    ry[2] = {s, 0, c, 0};
    Matrix rz;
    rz[0] = {c, s, 0, 0};
    rz[1] = {-s, c, 0, 0};
    const Matrix start = MatrixTestRigid(Vector3{1, 2, 3}, 0.9f, Vector3{4, 5, 6});
    struct Case {
        void (Matrix::*rotate)(float, float);
        const Matrix* elementary;
    };
    const Case cases[] = {{&Matrix::RotateX, &rx}, {&Matrix::RotateY, &ry}, {&Matrix::RotateZ, &rz}};
    for (const Case& k : cases) {
        Matrix m = start;
        (m.*k.rotate)(s, c);
        Matrix expected;
        MatrixMultiply(expected, *k.elementary, start);
        ExpectMatrixNear(m, expected, 1e-6f); // the translation row turns too
    }
}

TEST(MatrixTest, OrthonormalizeKeepsDirectionsAndHandedness) {
    Matrix m;
    m[0] = {2.0f, 0.1f, 0.05f, 3.0f};
    m[1] = {-0.1f, 1.5f, 0.2f, 3.0f};
    m[2] = {0.0f, 0.1f, 0.9f, 3.0f};
    m[3] = {7, 8, 9, 0};
    const Matrix old = m;
    m.Orthonormalize();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Length(m[i]), 1.0f, 1e-6f);
        EXPECT_EQ(m[i].w, 0.0f);
        EXPECT_GT(Dot(m[i], old[i]), 0.0f);
        EXPECT_NEAR(Dot(m[i], m[(i + 1) % 3]), 0.0f, 1e-6f);
    }
    ExpectVectorNear(m[2], EstimateNormalize(old[2]), 1e-6f); // built from row 2
    EXPECT_TRUE(m[3] == (Vector3{7, 8, 9}) && m[3].w == 1.0f);

    // A left-handed basis stays left-handed.
    Matrix mirrored;
    mirrored[1] = {0, -1, 0, 0};
    mirrored.Orthonormalize();
    ExpectMatrixNear(
        mirrored,
        [] {
            Matrix e;
            e[1] = {0, -1, 0, 0};
            return e;
        }(),
        1e-6f);
}

} // namespace
} // namespace qel
