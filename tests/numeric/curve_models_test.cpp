#include "numeric/curve_models.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace elutra::numeric {
namespace {

struct JacobianCase {
    const char* name;
    CurveModel (*model)();
    std::vector<double> parameters;
    double first_x;
    double last_x;
};

CurveModel three_gaussians() { return multi_gaussian_model(3); }

// No model has as many parameters as this, so a Jacobian written row by row instead of column by
// column puts its entries in the wrong places.
constexpr std::size_t samples = 37;

std::vector<double> axis(const JacobianCase& c) {
    std::vector<double> x(samples);
    for (std::size_t i = 0; i < samples; ++i)
        x[i] = c.first_x + (c.last_x - c.first_x) * static_cast<double>(i) / static_cast<double>(samples - 1);
    return x;
}

std::vector<double> values_at(const CurveModel& model, const std::vector<double>& x, const std::vector<double>& p) {
    std::vector<double> values(x.size());
    model.evaluate(x, p, values, nullptr);
    return values;
}

class AnalyticJacobian : public ::testing::TestWithParam<JacobianCase> {};

// Each column against central differences (step 1e-6 of the parameter's size), to 1e-6 of the
// column's largest entry: a wrong formula, a column in the wrong place or a sample out of order
// is off by the size of the column itself. A component far from every sample has exact zeros.
TEST_P(AnalyticJacobian, MatchesCentralDifferences) {
    const JacobianCase& c = GetParam();
    const CurveModel model = c.model();
    ASSERT_EQ(model.parameter_count, c.parameters.size());
    ASSERT_TRUE(model.has_jacobian);
    const std::vector<double> x = axis(c);
    std::vector<double> values(samples);
    std::vector<double> jacobian(samples * model.parameter_count, std::nan(""));
    model.evaluate(x, c.parameters, values, jacobian.data());
    EXPECT_EQ(values, values_at(model, x, c.parameters)) << "values change when the Jacobian is asked for";
    for (std::size_t j = 0; j < model.parameter_count; ++j) {
        const double step = 1e-6 * std::max(std::abs(c.parameters[j]), 1e-3);
        std::vector<double> up = c.parameters;
        std::vector<double> down = c.parameters;
        up[j] += step;
        down[j] -= step;
        const std::vector<double> high = values_at(model, x, up);
        const std::vector<double> low = values_at(model, x, down);
        std::vector<double> difference(samples);
        double largest = 0.0;
        for (std::size_t i = 0; i < samples; ++i) {
            difference[i] = (high[i] - low[i]) / (up[j] - down[j]);
            largest = std::max(largest, std::abs(difference[i]));
        }
        for (std::size_t i = 0; i < samples; ++i)
            EXPECT_NEAR(jacobian[j * samples + i], difference[i], 1e-6 * largest) << "x " << x[i] << ", parameter " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, AnalyticJacobian,
    ::testing::Values(
        JacobianCase{"gaussian", gaussian_model, {3.0, 10.0, 0.2}, 9.0, 11.0},
        JacobianCase{"gaussian_negative_amplitude_narrow", gaussian_model, {-250.0, 4.02, 0.01}, 3.97, 4.09},
        // most samples in the far tail, where the model writes exact zeros
        JacobianCase{"gaussian_far_tails", gaussian_model, {80.0, 0.5, 0.003}, 0.49, 0.65},
        JacobianCase{"gaussian_negative_width", gaussian_model, {2.0, 1.0, -0.3}, 0.0, 2.0},
        JacobianCase{"three_overlapping_gaussians", three_gaussians,
                     {100.0, 10.0, 0.08, 130.0, 10.35, 0.09, 45.0, 10.6, 0.15}, 9.4, 11.2},
        JacobianCase{"three_gaussians_one_far_away", three_gaussians,
                     {5.0, 2.0, 0.5, 0.7, 2.3, 0.05, 12.0, 40.0, 0.02}, 0.0, 4.0},
        JacobianCase{"skewed_right", skewed_gaussian_model, {3.0, 10.0, 0.2, 1.7}, 9.4, 10.8},
        JacobianCase{"skewed_left_steep", skewed_gaussian_model, {120.0, 5.0, 0.05, -6.0}, 4.8, 5.2},
        JacobianCase{"skewed_symmetric", skewed_gaussian_model, {0.4, -1.0, 1.5, 0.0}, -5.0, 3.0},
        JacobianCase{"tailing", tailing_gaussian_model, {3.0, 10.0, 0.05, 0.06}, 9.8, 10.6},
        // both sides of the switch between the tailing curve's two forms, deep into the tail
        JacobianCase{"tailing_long_tail", tailing_gaussian_model, {40.0, 5.0, 0.02, 0.2}, 4.9, 6.5},
        JacobianCase{"tailing_almost_none", tailing_gaussian_model, {0.5, 2.0, 0.1, 0.004}, 1.7, 2.3}),
    [](const ::testing::TestParamInfo<JacobianCase>& info) { return std::string(info.param.name); });

TEST(CurveModels, SkewedGaussianModelIsTheSkewedCurveAndZeroSkewIsTheGaussian) {
    const JacobianCase c{"skewed", skewed_gaussian_model, {3.0, 10.0, 0.2, 1.7}, 9.7, 10.6};
    const std::vector<double> x = axis(c);
    const std::vector<double> values = values_at(skewed_gaussian_model(), x, c.parameters);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(values[i], skewed_gaussian(x[i], 3.0, 10.0, 0.2, 1.7));
    EXPECT_DOUBLE_EQ(skewed_gaussian(10.1, 2.0, 10.0, 0.3, 0.0), gaussian(10.1, 2.0, 10.0, 0.3));
}

}  // namespace
}  // namespace elutra::numeric
