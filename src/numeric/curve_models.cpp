#include "numeric/curve_models.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

// Beyond about 38.6 widths from the centre exp() of the exponent is exactly 0, but the library
// reaches that on a slow path, and the derivatives are then exactly 0 too. Far tails of narrow
// components fill most of a wide window, so they are recognised by one multiplication instead
// of a division and skip the rest. The limit (-exponent > 745.5) lies inside the range where exp()
// already gives 0, so rounding in the test changes no value. A zero width keeps the full
// computation, whose Jacobian is not finite there.
constexpr double tail_limit = 2.0 * 745.5;

// One Gaussian component with the powers of its width that its value and derivatives divide by,
// inverted once per evaluation so that the per-sample work multiplies instead of dividing.
struct Component {
    double amp;
    double cen;
    double wid;
    double inverse_variance;        // 1 / wid²
    double inverse_cubed_width;     // 1 / wid³
};

// Adds the component to values at every x, writing its three derivatives to the columns
// jacobian[0..m), [m..2m), [2m..3m) when jacobian is not null (m = x.size()). Component by
// component, so that each column is written in one sweep; the values add up in component order
// just as a sample-by-sample sum would.
void add_gaussian(std::span<const double> x, const Component& c, std::span<double> values, double* jacobian) {
    const std::size_t m = x.size();
    for (std::size_t i = 0; i < m; ++i) {
        const double offset = x[i] - c.cen;
        if (offset * offset > tail_limit * c.wid * c.wid && c.wid != 0.0) {
            if (jacobian != nullptr) jacobian[i] = jacobian[m + i] = jacobian[2 * m + i] = 0.0;
            continue;
        }
        const double shape = std::exp(-0.5 * offset * offset * c.inverse_variance);
        values[i] += c.amp * shape;
        if (jacobian != nullptr) {
            jacobian[i] = shape;
            jacobian[m + i] = c.amp * shape * offset * c.inverse_variance;
            jacobian[2 * m + i] = c.amp * shape * offset * offset * c.inverse_cubed_width;
        }
    }
}

void evaluate_multi_gaussian(std::span<const double> x, std::span<const double> p, std::span<double> values,
                             double* jacobian) {
    std::fill(values.begin(), values.end(), 0.0);
    for (std::size_t k = 0; k < p.size(); k += 3) {
        const double wid = p[k + 2];
        const Component c{p[k], p[k + 1], wid, 1.0 / (wid * wid), 1.0 / (wid * wid * wid)};
        add_gaussian(x, c, values, jacobian != nullptr ? jacobian + k * x.size() : nullptr);
    }
}

// exp(x²) · erfc(x) for x >= 0, by its asymptotic series where erfc underflows.
double scaled_erfc(double x) {
    if (x < 25.0) {
        return std::exp(x * x) * std::erfc(x);
    }
    const double h = 1.0 / (2.0 * x * x);
    return (1.0 - h + 3.0 * h * h) / (x * std::sqrt(std::numbers::pi));
}

void evaluate_tailing_gaussian(std::span<const double> x, std::span<const double> p, std::span<double> values,
                               double* jacobian) {
    const double amp = p[0], cen = p[1], wid = p[2], tau = p[3];
    const double k = wid / tau;
    const double scale = std::sqrt(0.5 * std::numbers::pi) * k;
    const std::size_t m = x.size();
    for (std::size_t i = 0; i < m; ++i) {
        values[i] = tailing_gaussian(x[i], amp, cen, wid, tau);
        if (jacobian == nullptr) continue;
        // The value is amp · scale · exp(e) · erfc(u) with e = wid² / (2 tau²) - d / tau and
        // u = (wid / tau - d / wid) / √2; exp(e - u²) is the plain bell, so the erfc(u) terms of
        // the derivatives need no erfc at all.
        const double d = x[i] - cen;
        const double z = d / wid;
        const double shape = tailing_gaussian(x[i], 1.0, cen, wid, tau) / scale;
        const double bell_term = std::numbers::sqrt2 * std::numbers::inv_sqrtpi * std::exp(-0.5 * z * z);
        const double a = amp * scale;
        jacobian[i] = scale * shape;
        jacobian[m + i] = a * (shape / tau - bell_term / wid);
        jacobian[2 * m + i] = a * (shape / wid + shape * wid / (tau * tau) - bell_term * (1.0 / tau + d / (wid * wid)));
        jacobian[3 * m + i] = a * (-shape / tau + shape * (d / (tau * tau) - wid * wid / (tau * tau * tau)) +
                                   bell_term * wid / (tau * tau));
    }
}

}  // namespace

double gaussian(double x, double amp, double cen, double wid) {
    const double offset = x - cen;
    return amp * std::exp(-offset * offset / (2.0 * wid * wid));
}

double skewed_gaussian(double x, double amp, double cen, double sigma, double alpha) {
    const double z = (x - cen) / (sigma * std::numbers::sqrt2);
    return amp * std::exp(-z * z) * (1.0 + std::erf(alpha * z));
}

CurveModel gaussian_model() { return multi_gaussian_model(1); }

CurveModel multi_gaussian_model(std::size_t components) {
    if (components == 0) throw ValueError("A sum of Gaussians needs at least one component.");
    return {3 * components, evaluate_multi_gaussian, true};
}

CurveModel skewed_gaussian_model() {
    const auto evaluate = [](std::span<const double> x, std::span<const double> p, std::span<double> values,
                             double* jacobian) {
        const double amp = p[0];
        const double cen = p[1];
        const double sigma = p[2];
        const double alpha = p[3];
        constexpr double two_over_root_pi = 2.0 * std::numbers::inv_sqrtpi;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double z = (x[i] - cen) / (sigma * std::numbers::sqrt2);
            const double bell = std::exp(-z * z);
            const double skew = 1.0 + std::erf(alpha * z);
            values[i] = amp * bell * skew;
            if (jacobian == nullptr) continue;
            const double skew_slope = two_over_root_pi * std::exp(-alpha * alpha * z * z);  // d erf(u)/du
            const double d_value_d_z = amp * bell * (-2.0 * z * skew + alpha * skew_slope);
            const std::size_t m = x.size();
            jacobian[i] = bell * skew;
            jacobian[m + i] = -d_value_d_z / (sigma * std::numbers::sqrt2);
            jacobian[2 * m + i] = -d_value_d_z * z / sigma;
            jacobian[3 * m + i] = amp * bell * skew_slope * z;
        }
    };
    return {4, evaluate, true};
}

double tailing_gaussian(double x, double amp, double cen, double wid, double tau) {
    const double z = (x - cen) / wid;
    const double k = wid / tau;
    const double u = (k - z) / std::numbers::sqrt2;
    const double scale = amp * std::sqrt(0.5 * std::numbers::pi) * k;
    // Two forms of one value: each keeps its exponential finite on its side.
    return u >= 0.0 ? scale * std::exp(-0.5 * z * z) * scaled_erfc(u)
                    : scale * std::exp(0.5 * k * k - k * z) * std::erfc(u);
}

CurveModel tailing_gaussian_model() { return {4, evaluate_tailing_gaussian, true}; }

std::vector<double> multigaussian(std::span<const double> x, std::span<const double> params) {
    if (params.size() % 3 != 0)
        throw ValueError("A sum of Gaussians needs three parameters (amplitude, centre, width) per component.");
    std::vector<double> values(x.size());
    evaluate_multi_gaussian(x, params, values, nullptr);
    return values;
}

}  // namespace elutra::numeric
