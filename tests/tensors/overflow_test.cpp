// Tensors that overflow float from finite input are refused with 1, outputs
// untouched: the boundary tensors' polar filters grow like scale^-6 as the
// scale shrinks (the one-tap filters below 0.125 included), and the gradient
// energy tensor squares responses of host kernels of any size.
#include <cmath>
#include <limits>
#include <vector>

#include "test_support.hpp"

using imgop_test::randomImage;

namespace {

using BoundaryTensor = int (*)(const float*, float*, float*, float*, int, int, float);
struct Variant {
    const char* name;
    BoundaryTensor run;
};
const Variant kBoundaryTensors[] = {{"boundarytensor", imgop_boundarytensor_c},
                                    {"boundarytensor1", imgop_boundarytensor1_c}};

struct Triple : imgop_test::TensorField {
    using TensorField::TensorField;
    bool finite() const {
        return imgop_test::allFinite(xx) && imgop_test::allFinite(xy) && imgop_test::allFinite(yy);
    }
};

}  // namespace

// Every scale from 1 down to 1e-30 either succeeds with finite bands or is 1
// with the bands untouched; 1e-30 overflows, 1 does not.
TEST(TensorOverflow, BoundaryTensorsNeverReturnInfOrNaNForFiniteInput) {
    const int w = 9, h = 9;
    const auto src = randomImage(w, h, 71, 0.0f, 255.0f);
    for (const Variant& v : kBoundaryTensors) {
        SCOPED_TRACE(v.name);
        int refused = 0;
        for (double e = 0.0; e >= -30.0; e -= 0.5) {
            const float scale = float(std::pow(10.0, e));
            Triple t(src.size());
            const int status =
                v.run(src.data(), t.xx.data(), t.xy.data(), t.yy.data(), w, h, scale);
            if (status == IMGOP_OK) {
                EXPECT_TRUE(t.finite()) << scale;
            } else {
                EXPECT_EQ(status, IMGOP_FAILED) << scale;
                EXPECT_TRUE(t.untouched()) << scale;
                ++refused;
            }
        }
        EXPECT_GT(refused, 0);
        Triple tiny(src.size()), one(src.size());
        EXPECT_EQ(v.run(src.data(), tiny.xx.data(), tiny.xy.data(), tiny.yy.data(), w, h, 1e-30f),
                  IMGOP_FAILED);
        EXPECT_EQ(v.run(src.data(), one.xx.data(), one.xy.data(), one.yy.data(), w, h, 1.0f),
                  IMGOP_OK);
    }
}

// Input that already holds inf is filtered as VIGRA does (status 0).
TEST(TensorOverflow, NonFiniteInputIsPassedOn) {
    auto src = randomImage(9, 9, 72, 0.0f, 255.0f);
    src[20] = std::numeric_limits<float>::infinity();
    for (const Variant& v : kBoundaryTensors) {
        Triple t(src.size());
        EXPECT_EQ(v.run(src.data(), t.xx.data(), t.xy.data(), t.yy.data(), 9, 9, 1.0f), IMGOP_OK)
            << v.name;
    }
}

TEST(TensorOverflow, GradientEnergyTensorRefusesOverflowFromFiniteKernels) {
    const int w = 7, h = 7;
    const auto src = randomImage(w, h, 73, 0.0f, 255.0f);
    const std::vector<double> smooth = {0.25, 0.5, 0.25};
    struct Case {
        std::vector<double> derivative;
        int expected;
    } cases[] = {
        {{0.5, 0.0, -0.5}, IMGOP_OK},
        {{1e30, 0.0, -1e30}, IMGOP_FAILED},  // responses ~1e32, squares overflow
        {{std::numeric_limits<double>::infinity(), 0.0, 0.0}, IMGOP_OK},  // not finite: as VIGRA
    };
    for (const Case& c : cases) {
        Triple t(src.size());
        EXPECT_EQ(imgop_gradientenergytensor_c(src.data(), c.derivative.data(), smooth.data(),
                                               t.xx.data(), t.xy.data(), t.yy.data(), w, h, 3, 3),
                  c.expected)
            << c.derivative[0];
        if (c.expected == IMGOP_FAILED) {
            EXPECT_TRUE(t.untouched());
        } else if (std::isfinite(c.derivative[0])) {
            EXPECT_TRUE(t.finite());
        }
    }
}
