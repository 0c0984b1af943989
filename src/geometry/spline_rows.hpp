// The warps' spline sampling of one destination row, one body compiled once
// per vector level by passes/each_level.hpp (so no include guard and no
// includes here): plain lane loops, which the compiler vectorises at the
// level's width. Every lane does the scalar operations in VIGRA's order, so
// every level gives the same bits.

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
    static void weigh(const double* offset, int count, double* k) {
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
    static void sums(const float* image, int width, RowPoints& row) {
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

    static void sample(const float* image, int width, int height, RowPoints& row, float* dest) {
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
    static void sample(const float* image, int width, int height, RowPoints& row, float* dest) {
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

// The row's inside points sampled by the spline of `order` (1 to 4) into
// their columns of dest.
void sampleRow(int order, const float* image, int width, int height, RowPoints& row, float* dest) {
    switch (order) {
    case 1:
        Spline<1>::sample(image, width, height, row, dest);
        break;
    case 2:
        Spline<2>::sample(image, width, height, row, dest);
        break;
    case 3:
        Spline<3>::sample(image, width, height, row, dest);
        break;
    default:
        Spline<4>::sample(image, width, height, row, dest);
    }
}

void cubicWeighed(const double* offsets, int count, double* k) {
    Spline<3>::weigh(offsets, count, k);
}

const SplineRows rows = {sampleRow, cubicWeighed};
