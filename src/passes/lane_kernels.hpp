// The inner loops of the filter passes, one body compiled once per vector
// level by passes/each_level.hpp (so no include guard and no includes here);
// `Lanes` is the level's vector type. Each output is the sum over taps j of
// taps[j] * lines[j][c], from 0 in ascending j (the row pass: from the first
// product, see loadedRowBlocks), a multiply and then an add
// lane by lane: the two roundings of the scalar `sum += tap * sample` VIGRA
// compiles. Outputs past the last whole vector use that scalar loop itself.

inline void put(float* out, double sum) { *out = float(sum); }
inline void put(double* out, double sum) { *out = double(float(sum)); }

template <class Out>
void scalarSums(const double* const* lines, const double* taps, int count, int begin, int n,
                Out* out) {
    for (int c = begin; c < n; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += taps[j] * lines[j][c];
        put(out + c, sum);
    }
}

// Outputs [begin, ...) in blocks of K vectors; returns the first output left.
template <int K, class Out>
int sumBlocks(const double* const* lines, const double* taps, int count, int begin, int n,
              Out* out) {
    constexpr int w = Lanes::width;
    int c = begin;
    for (; c + w * K <= n; c += w * K) {
        typename Lanes::Vector sum[K];
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            sum[k] = Lanes::zero();
        for (int j = 0; j < count; ++j) {
            const typename Lanes::Vector tap = Lanes::broadcast(taps[j]);
            const double* line = lines[j] + c;
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                sum[k] = Lanes::add(sum[k], Lanes::mul(tap, Lanes::load(line + w * k)));
        }
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            Lanes::store(out + c + w * k, sum[k]);
    }
    return c;
}

// Independent sums per block: enough to keep the adders busy through their
// latency, few enough to stay in the registers with the tap and the loads
// (8 measured fastest on Zen 5 at every level).
constexpr int kSumVectors = 8;

template <class Out>
void sums(const double* const* lines, const double* taps, int count, int n, Out* out) {
    int c = sumBlocks<kSumVectors>(lines, taps, count, 0, n, out);
    c = sumBlocks<1>(lines, taps, count, c, n, out);
    scalarSums(lines, taps, count, c, n, out);
}

// The row pass: out[c] = sum over j of taps[j] * line[c + j], each sum
// rounded to float and widened back. Outputs [begin, ...) in blocks of K
// vectors loaded at each tap's offset; returns the first output left. The
// sums start from the first product rather than from 0 + it: the two differ
// only where every product is a zero, as -0 against +0, and the column pass
// reading this row gives +0 from either (its sums do start from 0).
template <int K>
int loadedRowBlocks(const double* line, const double* taps, int count, int begin, int n,
                    double* out) {
    constexpr int w = Lanes::width;
    int c = begin;
    for (; c + w * K <= n; c += w * K) {
        typename Lanes::Vector sum[K];
        const typename Lanes::Vector first = Lanes::broadcast(taps[0]);
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            sum[k] = Lanes::mul(first, Lanes::load(line + c + w * k));
        for (int j = 1; j < count; ++j) {
            const typename Lanes::Vector tap = Lanes::broadcast(taps[j]);
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                sum[k] = Lanes::add(sum[k], Lanes::mul(tap, Lanes::load(line + c + j + w * k)));
        }
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            Lanes::store(out + c + w * k, sum[k]);
    }
    return c;
}

// Taps j0 + s, j0 + s + 1, ... (below count, s < the width) into the K sums,
// from the K + 1 whole vectors at[k] = line[c + j0 + w * k ..].
template <int s, int K, class L = Lanes>
inline void shiftedTaps(typename L::Vector* sum, const typename L::Vector* at, const double* taps,
                        int left) {
    if constexpr (s < L::width) {
        if (s >= left)
            return;
        const typename L::Vector tap = L::broadcast(taps[s]);
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            sum[k] = L::add(sum[k], L::mul(tap, L::template shifted<s>(at[k], at[k + 1])));
        shiftedTaps<s + 1, K>(sum, at, taps, left);
    }
}

// The same blocks with each tap's vectors shifted out of whole ones: K + 1
// loads serve a vector's width of taps. Reads up to a vector's width past
// the line's last sample.
template <int K, class L = Lanes>
int shiftedRowBlocks(const double* line, const double* taps, int count, int begin, int n,
                     double* out) {
    constexpr int w = L::width;
    int c = begin;
    for (; c + w * K <= n; c += w * K) {
        typename L::Vector sum[K], at[K + 1];
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            sum[k] = L::zero();
        for (int j0 = 0; j0 < count; j0 += w) {
#pragma GCC unroll 16
            for (int k = 0; k <= K; ++k)
                at[k] = L::load(line + c + j0 + w * k);
            shiftedTaps<0, K>(sum, at, taps + j0, count - j0);
        }
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            L::store(out + c + w * k, sum[k]);
    }
    return c;
}

// Vectors per block of the shifted row pass (measured on Zen 5).
constexpr int kShiftedVectors = 6;

// Whether the held row pass takes tap j's vectors by shifting lanes out of
// the two whole vectors around them (at a block's start, aligned in the
// line) rather than by a load across cache lines: the taps at even offsets
// within a vector's width but its start (2, 4 and 6 with AVX-512), on levels
// that shift lanes. With half the taps each way neither the loads nor the
// shifts hold back the arithmetic (measured on Zen 5 with AVX-512: faster
// than every tap loaded, and than every tap but the first shifted). A
// shifted tap reads up to a vector's width less 2 past the line's last
// sample, within its padding (kLinePadding).
template <class L>
constexpr bool shiftedTap(int j) {
    return L::shiftsLanes && j % L::width != 0 && j % L::width % 2 == 0;
}

// Taps j, j + 1, ... (below N) of the held row pass into the K sums of the
// block starting at `at`, in ascending order.
template <int j, int N, int K, class L = Lanes>
inline void heldTaps(typename L::Vector* sum, const typename L::Vector* tap, const double* at) {
    if constexpr (j < N) {
        constexpr int w = L::width;
        if constexpr (shiftedTap<L>(j)) {
            constexpr int whole = j / w * w;
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k) {
                const double* v = at + whole + w * k;
                const typename L::Vector x = L::template shifted<j % w>(L::load(v), L::load(v + w));
                sum[k] = L::add(sum[k], L::mul(tap[j], x));
            }
        } else {
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                sum[k] = L::add(sum[k], L::mul(tap[j], L::load(at + j + w * k)));
        }
        heldTaps<j + 1, N, K>(sum, tap, at);
    }
}

// The row pass with the N taps held in registers (N known when compiled,
// every tap and vector unrolled): the loaded blocks with no tap broadcast,
// some taps' vectors shifted out of whole ones (shiftedTap).
template <int N, int K>
int heldRowBlocks(const double* line, const double* taps, int n, double* out) {
    constexpr int w = Lanes::width;
    typename Lanes::Vector tap[N];
#pragma GCC unroll 32
    for (int j = 0; j < N; ++j)
        tap[j] = Lanes::broadcast(taps[j]);
    int c = 0;
    for (; c + w * K <= n; c += w * K) {
        typename Lanes::Vector sum[K];
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            sum[k] = Lanes::mul(tap[0], Lanes::load(line + c + w * k));
        heldTaps<1, N, K>(sum, tap, line + c);
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            Lanes::store(out + c + w * k, sum[k]);
    }
    return c;
}

// The longest row kernel held (measured on Zen 5: faster up to 13 taps with
// SSE2 and 15 with AVX-512, not with AVX2, where the loaded blocks keep up).
constexpr int kMostHeldRowTaps = Lanes::width == 4 ? 0 : Lanes::width == 8 ? 15 : 13;

// The held row blocks for an odd count from N on; returns the first output
// left (0 when the count is not held).
template <int N = 3>
int heldRowSums(const double* line, const double* taps, int count, int n, double* out) {
    if constexpr (N > kMostHeldRowTaps) {
        return 0;
    } else {
        if (count == N)
            return heldRowBlocks<N, kSumVectors>(line, taps, n, out);
        return heldRowSums<N + 2>(line, taps, count, n, out);
    }
}

template <class L = Lanes>
void rowSums(const double* line, const double* taps, int count, int n, double* out) {
    int c = heldRowSums(line, taps, count, n, out);
    if (c == 0) {
        if constexpr (L::shiftsLanes)
            c = shiftedRowBlocks<kShiftedVectors>(line, taps, count, 0, n, out);
        else
            c = loadedRowBlocks<kSumVectors>(line, taps, count, 0, n, out);
    }
    c = loadedRowBlocks<1>(line, taps, count, c, n, out);
    for (; c < n; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += taps[j] * line[c + j];
        put(out + c, sum);
    }
}

// How far ahead of its block the column pass asks for a line's columns, in
// doubles (measured on Zen 5).
constexpr int kLineAhead = 64;

// groups * R output rows in blocks of K vectors: outs[r][c] sums taps[j] *
// lines[r * shift + j][c] in ascending j. Within a block of columns, every
// group of R rows loads each of its lines once for all R rows, and the
// groups follow one another over the same columns, so a line segment comes
// from the L2 cache once per block and from L1 for the later groups.
// Returns the first output left.
template <int R, int K>
int rowBlocks(const double* const* lines, const double* taps, int count, int shift, int groups,
              int n, float* const* outs) {
    constexpr int w = Lanes::width;
    int c = 0;
    for (; c + w * K <= n; c += w * K)
        for (int g = 0; g < groups; ++g) {
            const double* const* own = lines + g * R * shift;
            float* const* into = outs + g * R;
            typename Lanes::Vector sum[R][K];
#pragma GCC unroll 16
            for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
                for (int k = 0; k < K; ++k)
                    sum[r][k] = Lanes::zero();
            for (int i = 0; i < count + (R - 1) * shift; ++i) {
                const double* line = own[i] + c;
                if (g == 0)  // the line's columns a few blocks on, into L1
                    __builtin_prefetch(line + kLineAhead);
                typename Lanes::Vector v[K];
#pragma GCC unroll 16
                for (int k = 0; k < K; ++k)
                    v[k] = Lanes::load(line + w * k);
#pragma GCC unroll 16
                for (int r = 0; r < R; ++r) {
                    const int j = i - r * shift;
                    if (j < 0 || j >= count)
                        continue;
                    const typename Lanes::Vector tap = Lanes::broadcast(taps[j]);
#pragma GCC unroll 16
                    for (int k = 0; k < K; ++k)
                        sum[r][k] = Lanes::add(sum[r][k], Lanes::mul(tap, v[k]));
                }
            }
#pragma GCC unroll 16
            for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
                for (int k = 0; k < K; ++k)
                    Lanes::store(into[r] + c + w * k, sum[r][k]);
        }
    return c;
}

// Rows per register block, and vectors per row: R * K sums, K loaded vectors
// and the tap fit the registers (measured fastest on Zen 5: 4 x 4 with 32
// vector registers, 2 x 4 with 16 of AVX2, 1 x 8 with SSE2's).
constexpr int kBlockRows = Lanes::registers == 32 ? 4 : Lanes::width == 2 ? 1 : 2;
constexpr int kRowVectors = Lanes::width == 2 ? 8 : 4;

// groups * R rows: the blocks, then each row's outputs past them.
template <int R>
void rowGroups(const double* const* lines, const double* taps, int count, int shift, int groups,
               int n, float* const* outs) {
    const int done = rowBlocks<R, kRowVectors>(lines, taps, count, shift, groups, n, outs);
    for (int r = 0; r < groups * R; ++r) {
        const double* const* own = lines + r * shift;
        const int c = sumBlocks<1>(own, taps, count, done, n, outs[r]);
        scalarSums(own, taps, count, c, n, outs[r]);
    }
}

// kLaneRows consecutive output rows (lines one apart) with the N taps held
// in registers (N known when compiled), in blocks of K vectors: each line's
// vectors, loaded once, serve every row that reads them with that row's tap
// from a register, no tap broadcast. Returns the first output left.
template <int N, int K>
int heldColumnBlocks(const double* const* lines, const double* taps, int n, float* const* outs) {
    constexpr int w = Lanes::width, R = kLaneRows;
    typename Lanes::Vector tap[N];
#pragma GCC unroll 32
    for (int j = 0; j < N; ++j)
        tap[j] = Lanes::broadcast(taps[j]);
    int c = 0;
    for (; c + w * K <= n; c += w * K) {
        typename Lanes::Vector sum[R][K];
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                sum[r][k] = Lanes::zero();
#pragma GCC unroll 64
        for (int i = 0; i < N + R - 1; ++i) {
            typename Lanes::Vector v[K];
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                v[k] = Lanes::load(lines[i] + c + w * k);
#pragma GCC unroll 16
            for (int r = 0; r < R; ++r) {
                const int j = i - r;
                if (j >= 0 && j < N)
#pragma GCC unroll 16
                    for (int k = 0; k < K; ++k)
                        sum[r][k] = Lanes::add(sum[r][k], Lanes::mul(tap[j], v[k]));
            }
        }
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k)
                Lanes::store(outs[r] + c + w * k, sum[r][k]);
    }
    return c;
}

// Vectors per block when N taps and kLaneRows rows of sums are held beside
// the loaded vectors and a product: 1 or 2 (a tap that does not fit stays
// in memory, read by the multiply), 0 past the longest kernel held
// (measured on Zen 5: faster up to 11 taps at every level, slower from 13).
constexpr int kMostHeldColumnTaps = 11;
constexpr int heldColumnVectors(int taps) {
    const int k = (Lanes::registers - taps - 1) / (kLaneRows + 1);
    return taps > kMostHeldColumnTaps ? 0 : k >= 2 ? 2 : 1;
}

// kLaneRows rows one line apart with held taps for an odd count from N on;
// returns whether the count was held.
template <int N = 3>
bool heldColumns(const double* const* lines, const double* taps, int count, int n,
                 float* const* outs) {
    if constexpr (heldColumnVectors(N) < 1) {
        return false;
    } else {
        if (count != N)
            return heldColumns<N + 2>(lines, taps, count, n, outs);
        const int done = heldColumnBlocks<N, heldColumnVectors(N)>(lines, taps, n, outs);
        for (int r = 0; r < kLaneRows; ++r) {
            const int c = sumBlocks<1>(lines + r, taps, count, done, n, outs[r]);
            scalarSums(lines + r, taps, count, c, n, outs[r]);
        }
        return true;
    }
}

void sumRows(const double* const* lines, const double* taps, int count, int shift, int rows, int n,
             float* const* outs) {
    if (shift == 1 && rows == kLaneRows && heldColumns(lines, taps, count, n, outs))
        return;
    const int groups = rows / kBlockRows, r = groups * kBlockRows;
    if (groups > 0)
        rowGroups<kBlockRows>(lines, taps, count, shift, groups, n, outs);
    if (rows - r == 3)
        rowGroups<3>(lines + r * shift, taps, count, shift, 1, n, outs + r);
    else if (rows - r == 2)
        rowGroups<2>(lines + r * shift, taps, count, shift, 1, n, outs + r);
    else if (rows - r == 1)
        sums(lines + r * shift, taps, count, n, outs[r]);
}

// out[c] = sqrt(a[c] * a[c] + b[c] * b[c]) in float: each product, the sum
// and the square root rounded to float, as the scalar expression.
void magnitudes(const float* a, const float* b, int n, float* out) {
    constexpr int w = int(sizeof(typename Lanes::Floats) / sizeof(float));
    int c = 0;
    for (; c + w <= n; c += w) {
        const typename Lanes::Floats x = Lanes::loadFloats(a + c), y = Lanes::loadFloats(b + c);
        Lanes::store(out + c, Lanes::sqrt(Lanes::add(Lanes::mul(x, x), Lanes::mul(y, y))));
    }
    for (; c < n; ++c)
        out[c] = std::sqrt(a[c] * a[c] + b[c] * b[c]);
}

// out[c] = a[c] * b[c], each product rounded to float.
void products(const float* a, const float* b, int n, float* out) {
    constexpr int w = int(sizeof(typename Lanes::Floats) / sizeof(float));
    int c = 0;
    for (; c + w <= n; c += w)
        Lanes::store(out + c, Lanes::mul(Lanes::loadFloats(a + c), Lanes::loadFloats(b + c)));
    for (; c < n; ++c)
        out[c] = a[c] * b[c];
}

// out[i] = double(in[i]) for i < n (a loop the compiler vectorises).
void widened(const float* in, int n, double* out) {
    for (int i = 0; i < n; ++i)
        out[i] = double(in[i]);
}

const LaneKernels kernels = {sums<float>, rowSums<>, sumRows, magnitudes, products, widened};
