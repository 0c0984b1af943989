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

// SplineImageView::isInside.
bool inside(double x, double y, int width, int height) {
    return x >= 0.0 && x <= width - 1.0 && y >= 0.0 && y <= height - 1.0;
}

// One level's row loops (geometry/spline_rows.hpp).
struct SplineRows {
    void (*sample)(int order, const float* image, int width, int height, RowPoints& row,
                   float* dest);
    void (*cubicWeights)(const double* offsets, int count, double* k);
};

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "geometry/spline_rows.hpp"
#include "passes/each_level.hpp"

namespace imgop {
namespace {

const SplineRows& rowsAt(SimdLevel level) { return atLevel(level, IMGOP_PER_LEVEL(rows)); }

// Every destination row: points(y, row) collects the row's inside points,
// then the spline of `order` samples them into the row.
template <class Points>
void warpRows(SimdLevel level, int order, const float* image, int width, int height, float* dest,
              Points points) {
    const SplineRows& rows = rowsAt(level);
    RowPoints row;
    row.reserve(width, order + 1);
    for (int y = 0; y < height; ++y) {
        row.count = 0;
        points(y, row);
        rows.sample(order, image, width, height, row, dest + std::size_t(y) * std::size_t(width));
    }
}

}  // namespace

void cubicWeights(SimdLevel level, const double* offsets, int count, double* k) {
    rowsAt(level).cubicWeights(offsets, count, k);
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
