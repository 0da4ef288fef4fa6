#pragma once
// Peak shapes as fit models with analytic Jacobians, and their plain evaluation.

#include <cstddef>
#include <span>
#include <vector>

#include "numeric/least_squares.hpp"

namespace elutra::numeric {

// amp · exp(-(x - cen)² / (2 wid²))
double gaussian(double x, double amp, double cen, double wid);
// amp · exp(-z²) · (1 + erf(alpha · z)) with z = (x - cen) / (sigma √2); alpha = 0 is gaussian().
double skewed_gaussian(double x, double amp, double cen, double sigma, double alpha);
// A Gaussian (amp, cen, wid) convolved with an exponential decay of time constant tau, scaled so
// that its area is the Gaussian's, amp · wid · √(2π), whatever tau: the shape of a tailing peak.
double tailing_gaussian(double x, double amp, double cen, double wid, double tau);

// Parameters (amp, cen, wid).
CurveModel gaussian_model();
// Sum of `components` Gaussians, parameters (amp, cen, wid) per component in order.
// Throws ValueError when components is 0.
CurveModel multi_gaussian_model(std::size_t components);
// Parameters (amp, cen, sigma, alpha).
CurveModel skewed_gaussian_model();
// Parameters (amp, cen, wid, tau) of tailing_gaussian().
CurveModel tailing_gaussian_model();

// The sum of Gaussians of consecutive (amp, cen, wid) triples of params at every x
// (ValueError when params.size() is not a multiple of 3).
std::vector<double> multigaussian(std::span<const double> x, std::span<const double> params);

}  // namespace elutra::numeric
