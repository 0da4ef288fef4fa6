#include "analysis/peak_models.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace elutra::analysis {
namespace {

std::vector<double> evaluate(const numeric::CurveModel& model, const std::vector<double>& x,
                             const std::vector<double>& p, double* jacobian = nullptr) {
    std::vector<double> values(x.size());
    model.evaluate(x, p, values, jacobian);
    return values;
}

// The model's Jacobian against central differences of its values, column by column as the solver
// reads it (∂f(x[i]) / ∂p[j] at j · n + i).
void expect_jacobian_matches_differences(const numeric::CurveModel& model, const std::vector<double>& x,
                                         const std::vector<double>& p) {
    ASSERT_TRUE(model.has_jacobian);
    ASSERT_EQ(p.size(), model.parameter_count);
    const std::size_t n = x.size();
    std::vector<double> jacobian(n * p.size(), std::nan(""));
    (void)evaluate(model, x, p, jacobian.data());
    for (std::size_t j = 0; j < p.size(); ++j) {
        const double h = 1e-6 * std::max(1.0, std::abs(p[j]));
        std::vector<double> up = p;
        std::vector<double> down = p;
        up[j] += h;
        down[j] -= h;
        const std::vector<double> f_up = evaluate(model, x, up);
        const std::vector<double> f_down = evaluate(model, x, down);
        double scale = 1e-9;
        for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::abs((f_up[i] - f_down[i]) / (2.0 * h)));
        for (std::size_t i = 0; i < n; ++i) {
            const double difference = (f_up[i] - f_down[i]) / (2.0 * h);
            EXPECT_NEAR(jacobian[j * n + i], difference, 1e-5 * scale)
                << "parameter " << j << " at x = " << x[i];
        }
    }
}

// Samples across a segment, fewer than would make the Jacobian square, so a row-major fill lands
// values in the wrong places.
std::vector<double> grid(double first, double last, std::size_t count) {
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = first + (last - first) * static_cast<double>(i) / static_cast<double>(count - 1);
    }
    return x;
}

struct JacobianCase {
    std::string name;
    std::function<numeric::CurveModel(const std::vector<double>& x)> model;
    std::vector<double> parameters;
};

TEST(PeakModels, AnalyticJacobiansMatchDifferences) {
    const auto on_tail = [](const std::vector<double>& x) { return gaussian_on_tail_model(x.front()); };
    const std::vector<JacobianCase> cases = {
        {"small peak on a strong tail", on_tail, {2.0, 27.9, 0.1, 40.0, 0.6}},
        {"tall peak on a faint tail", on_tail, {500.0, 28.1, 0.12, 3.0, 1.5}},
        {"centre off the segment's middle", on_tail, {10.0, 27.6, 0.05, 8.0, 0.2}},
        {"no tail left", on_tail, {7.0, 28.0, 0.1, 0.0, 0.8}},
    };
    for (const std::size_t count : {7u, 23u}) {
        const std::vector<double> x = grid(27.5, 28.5, count);
        for (const JacobianCase& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(count) + " samples");
            expect_jacobian_matches_differences(c.model(x), x, c.parameters);
        }
    }
}

double trapezoid(const std::vector<double>& x, const std::vector<double>& y) {
    double sum = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i) sum += 0.5 * (x[i] - x[i - 1]) * (y[i] + y[i - 1]);
    return sum;
}

// The recorded area of a tailing peak is amp · wid · √(2π) whatever its decay: the curve must hold
// exactly that, from no tail to a tail longer than the peak, and its two forms must meet.
TEST(TailingGaussian, HoldsTheGaussianAreaForEveryDecay) {
    const double amp = 3.0;
    const double cen = 10.0;
    const double wid = 0.1;
    const std::vector<double> x = grid(8.0, 30.0, 220001);
    for (const double tau : {0.001, 0.05, 0.1, 0.3, 0.8}) {
        SCOPED_TRACE("tau " + std::to_string(tau));
        std::vector<double> y;
        for (const double t : x) y.push_back(tailing_gaussian(t, amp, cen, wid, tau));
        EXPECT_NEAR(trapezoid(x, y), amp * wid * std::sqrt(2.0 * std::numbers::pi), 1e-6);
        // Where the forms switch (z = wid / tau) the value is continuous.
        const double switch_x = cen + wid * wid / tau;
        EXPECT_NEAR(tailing_gaussian(switch_x - 1e-9, amp, cen, wid, tau),
                    tailing_gaussian(switch_x + 1e-9, amp, cen, wid, tau), 1e-6 * amp);
    }
    // Without a decay the curve is the Gaussian itself.
    EXPECT_NEAR(tailing_gaussian(cen + wid, amp, cen, wid, 1e-4), amp * std::exp(-0.5), 2e-3 * amp);
}

}  // namespace
}  // namespace elutra::analysis
