// The resize passes' loops down columns, one body compiled once per vector
// level by passes/each_level.hpp (so no include guard and no includes here):
// plain lane loops, which the compiler vectorises at the level's width. Each
// lane does the same scalar operations in the same order, so every level
// gives the same bits.

// Columns handled together in registers; a remainder goes one by one.
constexpr int kChunk = 8;

// Calls chunk(c0, integral_constant<int, kChunk>) for every whole chunk of
// lanes columns, then chunk(c, integral_constant<int, 1>) for the rest.
template <class Chunk>
void byChunks(int lanes, Chunk chunk) {
    int c = 0;
    for (; c + kChunk <= lanes; c += kChunk)
        chunk(c, std::integral_constant<int, kChunk>());
    for (; c < lanes; ++c)
        chunk(c, std::integral_constant<int, 1>());
}

// N columns as one value, with the operations the passes make on them: a
// float and a double for N = 1 (VIGRA's own scalar operations), otherwise
// the level's vectors of doubles, each float held as the double of the same
// value and rounded back to float after every operation VIGRA makes in
// float (a product or sum rounded to double and then to float is the float
// one: double has more than twice float's precision).
template <int N>
struct Columns;
template <>
struct Columns<1> {
    using F = float;
    using D = double;
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static void copy(float* to, const float* from) { *to = *from; }
    static D wide(F v) { return double(v); }
    static F narrow(D v) { return float(v); }
    static F zeros() { return 0.0f; }
    static D times(double w, D x) { return w * x; }
    static D plus(D a, D b) { return a + b; }
    static F plusFloats(F a, F b) { return a + b; }
};
template <>
struct Columns<kChunk> {
    static constexpr int kVectors = kChunk / Lanes::width;
    struct D {
        Lanes::Vector v[kVectors];
    };
    using F = D;
    static F load(const float* p) {
        F r;
        for (int k = 0; k < kVectors; ++k)
            r.v[k] = Lanes::loadWidened(p + k * Lanes::width);
        return r;
    }
    static void store(float* p, F x) {
        for (int k = 0; k < kVectors; ++k)
            Lanes::store(p + k * Lanes::width, x.v[k]);
    }
    // A plain copy: a float through double and back would quiet a signalling NaN.
    static void copy(float* to, const float* from) {
        std::memcpy(to, from, kChunk * sizeof(float));
    }
    static D wide(F x) { return x; }
    static F narrow(D x) {
        for (int k = 0; k < kVectors; ++k)
            x.v[k] = Lanes::rounded(x.v[k]);
        return x;
    }
    static F zeros() {
        F r;
        for (int k = 0; k < kVectors; ++k)
            r.v[k] = Lanes::zero();
        return r;
    }
    static D times(double w, D x) {
        const Lanes::Vector weight = Lanes::broadcast(w);
        for (int k = 0; k < kVectors; ++k)
            x.v[k] = Lanes::mul(weight, x.v[k]);
        return x;
    }
    static D plus(D a, D b) {
        for (int k = 0; k < kVectors; ++k)
            a.v[k] = Lanes::add(a.v[k], b.v[k]);
        return a;
    }
    static F plusFloats(F a, F b) { return narrow(plus(a, b)); }
};

// Calls step(c0, Columns<kChunk>) for every whole chunk of lanes columns,
// then step(c, Columns<1>) for the rest.
template <class Step>
void acrossLine(int lanes, Step step) {
    int c = 0;
    for (; c + kChunk <= lanes; c += kChunk)
        step(c, Columns<kChunk>());
    for (; c < lanes; ++c)
        step(c, Columns<1>());
}

// recursiveFilterLine (first order, factor b, border reflect or repeat) down
// `lanes` columns of n lines, every operation in VIGRA's types: TempType
// float, products and the division in double. Line by line across all
// columns, so the columns' memory is read in order. out may be in; kept
// holds n lines of `lanes` floats (the causal pass), old `lanes` floats.
void recursiveBody(Lines in, OutLines out, int n, int lanes, double b, bool reflect, OutLines kept,
                   float* old) {
    if (b == 0.0) {
        for (int y = 0; y < n; ++y)
            if (in.line(y) != out.line(y))
                std::memmove(out.line(y), in.line(y), std::size_t(lanes) * sizeof(float));
        return;
    }
    const double norm = (1.0 - b) / (1.0 + b);
    const double start = 1.0 / (1.0 - b);
    const int first =
        reflect ? std::min(n - 1, (int)(std::log(0.00001) / std::log(std::fabs(b)))) : 0;
    auto scaled = [&](const float* s) __attribute__((always_inline)) {
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                L::store(old + c, L::narrow(L::times(start, L::wide(L::load(s + c)))));
            });
    };
    // old = float(s + b * old), kept in `keep` too when keep is not null.
    auto advance = [&](const float* s, float* keep) __attribute__((always_inline)) {
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                const typename L::F v = L::narrow(
                    L::plus(L::wide(L::load(s + c)), L::times(b, L::wide(L::load(old + c)))));
                L::store(old + c, v);
                if (keep)
                    L::store(keep + c, v);
            });
    };
    scaled(in.line(first));
    if (reflect)
        for (int y = first; y >= 1; --y)
            advance(in.line(y), nullptr);
    for (int y = 0; y < n; ++y)
        advance(in.line(y), kept.line(y));
    if (reflect)
        std::memcpy(old, kept.line(n - 2), std::size_t(lanes) * sizeof(float));
    else
        scaled(in.line(n - 1));
    for (int y = n - 1; y >= 0; --y) {
        const float* s = in.line(y);
        const float* keep = kept.line(y);
        float* d = out.line(y);
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                const typename L::F f = L::narrow(L::times(b, L::wide(L::load(old + c))));
                const typename L::F k = L::load(keep + c);
                L::store(old + c, L::plusFloats(L::load(s + c), f));
                L::store(d + c, L::narrow(L::times(norm, L::wide(L::plusFloats(k, f)))));
            });
    }
}

// Output line i of taps for columns c0 .. c0 + N - 1 into d.
template <int N>
void resampleChunk(Lines in, float* d, int c0, const LineTaps& taps, int i) {
    using L = Columns<N>;
    const int* index = taps.index.data();
    const double* weight = taps.weight.data();
    const int t0 = taps.first[std::size_t(i)], t1 = taps.first[std::size_t(i) + 1];
    auto source = [&](int t) { return L::wide(L::load(in.line(index[t]) + c0)); };
    d += c0;
    if (taps.sum == TapSum::floatSteps) {
        typename L::F sum = L::zeros();
        for (int t = t0; t < t1; ++t)
            sum = L::narrow(L::plus(L::wide(sum), L::times(weight[t], source(t))));
        L::store(d, sum);
    } else if (taps.sum == TapSum::doubleFromZero) {
        typename L::D sum = L::wide(L::zeros());
        for (int t = t0; t < t1; ++t)
            sum = L::plus(sum, L::times(weight[t], source(t)));
        L::store(d, L::narrow(sum));
    } else if (t1 - t0 == 1) {
        L::copy(d, in.line(index[t0]) + c0);
    } else {
        L::store(d, L::narrow(L::plus(L::times(weight[t0], source(t0)),
                                      L::times(weight[t0 + 1], source(t0 + 1)))));
    }
}

// Output lines i0 .. i1 - 1 of taps from the lines of in, `lanes` columns,
// output line i at out.line(i - i0).
void resampleBody(Lines in, OutLines out, int lanes, const LineTaps& taps, int i0, int i1) {
    for (int i = i0; i < i1; ++i) {
        float* d = out.line(i - i0);
        byChunks(
            lanes, [&](int c0, auto width) __attribute__((always_inline)) {
                resampleChunk<decltype(width)::value>(in, d, c0, taps, i);
            });
    }
}

void pairRowBody(const PairRow& pairs, const float* s, int from, float* d) {
    const int inner = int(pairs.left.size());
    const int* left = pairs.left.data();
    const double* w0 = pairs.w0.data();
    const double* w1 = pairs.w1.data();
    d[0] = s[0];
    for (int x = 0; x < inner; ++x)
        d[x + 1] = float(w0[x] * double(s[left[x]]) + w1[x] * double(s[left[x] + 1]));
    d[inner + 1] = s[from - 1];
}

// pairRowBody for each of `rows` rows of block (`from` samples each) into
// the rows of dest (`to` samples each).
void pairRowsBody(const PairRow& pairs, const float* block, int rows, int from, float* dest,
                  int to) {
    for (int r = 0; r < rows; ++r)
        pairRowBody(pairs, block + std::size_t(r) * std::size_t(from), from,
                    dest + std::size_t(r) * std::size_t(to));
}

// The plan's recursive filters down `lanes` columns of in into out (which
// may be in), VIGRA's order: prefilter poles, then the smoothing.
void filterBody(const AxisPlan& plan, Lines in, OutLines out, int lanes, Work& work) {
    const Lines filtered{out.base, out.stride};
    for (std::size_t p = 0; p < plan.poles.size(); ++p)
        recursiveBody(p == 0 ? in : filtered, out, plan.from, lanes, plan.poles[p], true,
                      OutLines{work.causal.get(), lanes}, work.old.get());
    if (plan.smoothing > 0.0)
        recursiveBody(plan.poles.empty() ? in : filtered, out, plan.from, lanes,
                      std::exp(-1.0 / plan.smoothing), false, OutLines{work.causal.get(), lanes},
                      work.old.get());
}

// The whole plan down `lanes` columns of in: filters into the work line,
// then the resampling into out.
void axisBody(const AxisPlan& plan, Lines in, OutLines out, int lanes, Work& work) {
    if (filters(plan)) {
        filterBody(plan, in, OutLines{work.line.get(), lanes}, lanes, work);
        in = Lines{work.line.get(), lanes};
    }
    resampleBody(in, out, lanes, plan.taps, 0, plan.to);
}

// rows x cols floats of in (row stride is) into out as cols x rows (row
// stride os): whole tiles of the level in registers, the rest one by one.
void transposed(const float* in, std::ptrdiff_t is, int rows, int cols, float* out,
                std::ptrdiff_t os) {
    constexpr int tile = Lanes::transposedTile;
    const int rowTiles = rows - rows % tile, colTiles = cols - cols % tile;
    for (int r = 0; r < rowTiles; r += tile)
        for (int c = 0; c < colTiles; c += tile)
            Lanes::transposeTile(in + r * is + c, is, out + c * os + r, os);
    for (int r = 0; r < rows; ++r)
        for (int c = r < rowTiles ? colTiles : 0; c < cols; ++c)
            out[c * os + r] = in[r * is + c];
}

const ResampleLoops loops = {recursiveBody, resampleBody, pairRowsBody,
                             filterBody,    axisBody,     transposed};
