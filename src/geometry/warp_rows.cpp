#include "geometry/warp_rows.hpp"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include <vigra/mathutil.hxx>
#include <vigra/splines.hxx>

namespace imgop {
namespace {

// One destination row's inside points: their source positions, columns,
// and per point the spline's indices and weights along both axes (point p's
// tap i at [i * count + p]).
struct RowPoints {
    std::vector<double> x, y, u, v, kx, ky;
    std::vector<int> column, ix, iy;
    std::vector<float> value;
    int count = 0;

    void reserve(int width, int taps) {
        for (auto* a : {&x, &y, &u, &v})
            a->resize(std::size_t(width));
        kx.resize(std::size_t(width) * taps);
        ky.resize(std::size_t(width) * taps);
        column.resize(std::size_t(width));
        value.resize(std::size_t(width));
        ix.resize(std::size_t(width) * taps);
        iy.resize(std::size_t(width) * taps);
    }
    // The points' values into their columns of the destination row.
    void scatter(float* dest) const {
        for (int p = 0; p < count; ++p)
            dest[column[std::size_t(p)]] = value[std::size_t(p)];
    }
    void add(double sx, double sy, int c) {
        x[std::size_t(count)] = sx;
        y[std::size_t(count)] = sy;
        column[std::size_t(count)] = c;
        ++count;
    }
};

template <int ORDER>
struct Spline {
    static constexpr int kSize = ORDER + 1, kCentre = ORDER / 2;

    // SplineImageView::calculateIndices for one axis of n samples: the
    // view's interior formula where the point is far enough from both ends,
    // its reflecting one elsewhere (the two agree wherever both apply). The
    // point is inside (0 <= x <= n - 1), so floor is truncation.
    static double locate(double x, int n, int* index, int stride) {
        const double low = kCentre, high = n - kCentre - 2;
        if (x > low && x < high) {
            const int first = (ORDER % 2) ? int(x - kCentre) : int(x + 0.5 - kCentre);
            for (int i = 0; i < kSize; ++i)
                index[i * stride] = first + i;
            return x - (first + kCentre);
        }
        const int centre = (ORDER % 2) ? int(x) : int(x + 0.5);
        const int last = n - 1;
        for (int i = 0; i < kSize; ++i)
            index[i * stride] = x >= high ? last - std::abs(last - centre - (i - kCentre))
                                          : std::abs(centre - (kCentre - i));
        return x - centre;
    }

    // SplineImageView::coefficients: weight i is the spline at
    // (offset + centre) - i, for `count` offsets.
    __attribute__((always_inline)) static void weigh(const double* offset, int count, double* k) {
        if constexpr (ORDER == 3) {
            // BSpline<3, double> for every lane: both polynomial pieces
            // computed as VIGRA computes them, the one VIGRA's branch takes
            // kept.
            for (int i = 0; i < kSize; ++i) {
                double* ki = k + std::size_t(i) * std::size_t(count);
                for (int p = 0; p < count; ++p) {
                    const double x = std::fabs((offset[p] + kCentre) - i);
                    const double inner = 2.0 / 3.0 + x * x * (-1.0 + 0.5 * x);
                    const double y = 2.0 - x;
                    const double outer = y * y * y / 6.0;
                    ki[p] = x < 1.0 ? inner : x < 2.0 ? outer : 0.0;
                }
            }
        } else {
            const vigra::BSpline<ORDER, double> spline;
            for (int p = 0; p < count; ++p) {
                const double t = offset[p] + kCentre;
                for (int i = 0; i < kSize; ++i)
                    k[std::size_t(i) * std::size_t(count) + std::size_t(p)] = spline(t - i);
            }
        }
    }

    // SplineImageView::convolve for every point, in lanes: along each of the
    // point's rows the products rounded to float and added from the last tap
    // down to the first (the view's unrolled recursion), then the rows
    // weighted and added in float. Pixel indices fit an int (the image has at
    // most INT_MAX pixels).
    __attribute__((always_inline)) static void sums(const float* image, int width, RowPoints& row) {
        const int n = row.count;
        const int* ix = row.ix.data();
        const int* iy = row.iy.data();
        const double* kx = row.kx.data();
        const double* ky = row.ky.data();
        float* value = row.value.data();
        for (int p = 0; p < n; ++p) {
            float total = 0.0f;
            for (int j = 0; j < kSize; ++j) {
                const int base = iy[j * n + p] * width;
                float along = float(kx[p] * image[base + ix[p]]);
                for (int i = 1; i < kSize; ++i)
                    along = float(kx[i * n + p] * image[base + ix[i * n + p]]) + along;
                const float weighted = float(ky[j * n + p] * along);
                total = j == 0 ? weighted : total + weighted;
            }
            value[p] = total;
        }
    }

    __attribute__((always_inline)) static void sample(const float* image, int width, int height,
                                                      RowPoints& row, float* dest) {
        const int n = row.count;
        for (int p = 0; p < n; ++p) {
            row.u[std::size_t(p)] =
                locate(row.x[std::size_t(p)], width, &row.ix[std::size_t(p)], n);
            row.v[std::size_t(p)] =
                locate(row.y[std::size_t(p)], height, &row.iy[std::size_t(p)], n);
        }
        weigh(row.u.data(), n, row.kx.data());
        weigh(row.v.data(), n, row.ky.data());
        sums(image, width, row);
        row.scatter(dest);
    }
};

// SplineImageView<1>: bilinear interpolation in double from the pixels, for
// every point in lanes; the point is inside, so floor is truncation. Pixel
// indices fit an int (the image has at most INT_MAX pixels).
template <>
struct Spline<1> {
    __attribute__((always_inline)) static void sample(const float* image, int width, int height,
                                                      RowPoints& row, float* dest) {
        const double* xs = row.x.data();
        const double* ys = row.y.data();
        float* value = row.value.data();
        for (int p = 0; p < row.count; ++p) {
            const double x = xs[p], y = ys[p];
            const int ix = int(x) - (int(x) == width - 1);
            const double tx = x - ix;
            const int iy = int(y) - (int(y) == height - 1);
            const double ty = y - iy;
            const int i0 = iy * width + ix, i1 = i0 + width;
            value[p] = float((1.0 - ty) * ((1.0 - tx) * image[i0] + tx * image[i0 + 1]) +
                             ty * ((1.0 - tx) * image[i1] + tx * image[i1 + 1]));
        }
        row.scatter(dest);
    }
};

// SplineImageView::isInside.
bool inside(double x, double y, int width, int height) {
    return x >= 0.0 && x <= width - 1.0 && y >= 0.0 && y <= height - 1.0;
}

// The same row loop compiled for each vector level (the weights' lane loops
// use its registers; every lane does the scalar operations, so every level
// gives the same bits).
template <class F>
__attribute__((noinline, target("avx2"))) void atAvx2(const F& f) {
    f();
}
template <class F>
__attribute__((noinline, target("avx512f,avx512bw"))) void atAvx512(const F& f) {
    f();
}
template <class F>
__attribute__((noinline)) void atSse2(const F& f) {
    f();
}
template <class F>
void atLevel(SimdLevel level, const F& f) {
    if (level == SimdLevel::avx512)
        atAvx512(f);
    else if (level == SimdLevel::avx2)
        atAvx2(f);
    else
        atSse2(f);
}

// Every destination row: points(y, row) collects the row's inside points,
// then the spline of `order` samples them into the row.
template <class Points>
void warpRows(SimdLevel level, int order, const float* image, int width, int height, float* dest,
              Points points) {
    RowPoints row;
    row.reserve(width, order + 1);
    auto rows = [&](auto spline) {
        using S = decltype(spline);
        atLevel(
            level, [&]() __attribute__((always_inline)) {
                for (int y = 0; y < height; ++y) {
                    row.count = 0;
                    points(y, row);
                    S::sample(image, width, height, row,
                              dest + std::size_t(y) * std::size_t(width));
                }
            });
    };
    switch (order) {
    case 1:
        rows(Spline<1>());
        break;
    case 2:
        rows(Spline<2>());
        break;
    case 3:
        rows(Spline<3>());
        break;
    default:
        rows(Spline<4>());
    }
}

}  // namespace

void cubicWeights(SimdLevel level, const double* offsets, int count, double* k) {
    atLevel(
        level, [&]() __attribute__((always_inline)) { Spline<3>::weigh(offsets, count, k); });
}

void rotateWithSpline(SimdLevel level, int order, const float* coefficients, int width, int height,
                      float* dest, double angleInDegree) {
    // vigra::rotateImage's source points: row y starts where VIGRA computes
    // and steps by (cos, sin).
    const double angle = angleInDegree / 180.0;
    const double c = vigra::cos_pi(angle), s = vigra::sin_pi(angle);
    const double cx = (width - 1.0) * 0.5, cy = (height - 1.0) * 0.5;
    warpRows(level, order, coefficients, width, height, dest, [&](int y, RowPoints& row) {
        double sy = (y - cy) * c - cx * s + cy;
        double sx = -(y - cy) * s - cx * c + cx;
        for (int x = 0; x < width; ++x, sx += c, sy += s)
            if (inside(sx, sy, width, height))
                row.add(sx, sy, x);
    });
}

void warpWithSpline(SimdLevel level, int order, const float* coefficients, int width, int height,
                    float* dest, const double* m) {
    // vigra::affineWarpImage's source points, its coordinates counted in double.
    const double w = width;
    warpRows(level, order, coefficients, width, height, dest, [&](int y, RowPoints& row) {
        const double fy = y;
        int x = 0;
        for (double fx = 0.0; fx < w; ++fx, ++x) {
            const double sx = fx * m[0] + fy * m[3] + m[6];
            const double sy = fx * m[1] + fy * m[4] + m[7];
            if (inside(sx, sy, width, height))
                row.add(sx, sy, x);
        }
    });
}

}  // namespace imgop
