#pragma once
// Measurements on rendered sound.

#include <algorithm>
#include <cmath>
#include <vector>

inline double db(double ratio) { return 20 * std::log10(ratio); }

inline double peak(const std::vector<double> &x, size_t begin = 0, size_t end = SIZE_MAX)
{
    double p = 0;
    for (size_t i = begin; i < std::min(end, x.size()); i++) p = std::max(p, std::fabs(x[i]));
    return p;
}

// The frequency of a signal from its rising zero crossings (0 with fewer
// than two).
inline double crossing_frequency(const std::vector<double> &x, double rate)
{
    std::vector<size_t> rising;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0) rising.push_back(i);
    if (rising.size() < 2) return 0;
    return double(rising.size() - 1) * rate / double(rising.back() - rising.front());
}

inline double rms(const std::vector<double> &x)
{
    double s = 0;
    for (double v : x) s += v * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// x under a Hann window.
inline std::vector<double> hann(const std::vector<double> &x)
{
    std::vector<double> w(x.size());
    const double n = double(x.size() - 1);
    for (size_t i = 0; i < x.size(); i++) w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n));
    return w;
}

// Magnitude of frequency f (Hz) in an already windowed signal (Goertzel).
inline double goertzel(const std::vector<double> &w, double rate, double f)
{
    const double c = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (double v : w) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(w.size());
}

inline double magnitude_at(const std::vector<double> &x, double rate, double f)
{
    return goertzel(hann(x), rate, f);
}

// The frequency of the strongest component within +-span (relative) of
// around: a scan in steps of 1 %, then one of 0.05 % around the best, refined
// by a parabola through the top three.
inline double peak_frequency(const std::vector<double> &x, double rate, double around,
                             double span = 0.2)
{
    const std::vector<double> w = hann(x);
    auto best_of = [&](double centre, double step, int n, double *offset) {
        std::vector<double> mag;
        for (int i = -n; i <= n; i++) mag.push_back(goertzel(w, rate, centre + i * step));
        int best = int(std::max_element(mag.begin(), mag.end()) - mag.begin());
        *offset = 0;
        if (best > 0 && best + 1 < int(mag.size())) {
            double a = mag[best - 1], b = mag[best], c = mag[best + 1];
            *offset = 0.5 * (a - c) / (a - 2 * b + c);
        }
        return centre + (best - n) * step;
    };
    double offset;
    double coarse = best_of(around, around * 0.01, int(span / 0.01), &offset);
    double fine = best_of(coarse, around * 0.0005, 30, &offset);
    return fine + offset * around * 0.0005;
}

// Edges of a two-level signal (0 and `high`) made of time-weighted samples:
// a sample that holds an edge is high for the fraction of it after (rising)
// or before (falling) the edge. Edge times are in samples.
struct edge {
    double time;
    bool rising;
};

inline std::vector<edge> find_edges(const std::vector<double> &x, double high)
{
    std::vector<edge> edges;
    bool state = !x.empty() && x[0] >= high;
    for (size_t i = 0; i < x.size(); i++) {
        double h = std::clamp(x[i] / high, 0.0, 1.0);
        if (!state && h > 0) {
            edges.push_back({double(i) + 1 - h, true});
            state = true;
        } else if (state && h < 1) {
            edges.push_back({double(i) + h, false});
            state = false;
        }
    }
    return edges;
}

// Frequency of a square wave from its rising edges.
inline double edge_frequency(const std::vector<edge> &edges, double rate)
{
    std::vector<double> rising;
    for (const edge &e : edges)
        if (e.rising) rising.push_back(e.time);
    if (rising.size() < 2) return 0;
    return double(rising.size() - 1) * rate / (rising.back() - rising.front());
}
