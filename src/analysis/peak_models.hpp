#pragma once
// The curve models the analyzer fits beside the multi-Gaussian: a Gaussian on an earlier peak's
// decaying tail, and a tailing peak (a Gaussian convolved with an exponential decay).

#include "numeric/curve_models.hpp"
#include "numeric/least_squares.hpp"

namespace elutra::analysis {

// A Gaussian standing on the decaying tail of an earlier peak: amp · exp(-(x - cen)² / (2 wid²)) +
// level · exp(-(x - x0) / decay), parameters (amp, cen, wid, level, decay), x0 the segment's start.
// Far from its apex a tailing peak decays exponentially, so the tail is told apart from the peak
// by the samples between the two.
numeric::CurveModel gaussian_on_tail_model(double x0);

using numeric::tailing_gaussian;

// Parameters (amp, cen, wid, tau); the Jacobian is taken by differences, as the analyzer's fits
// were tuned with it.
numeric::CurveModel tailing_gaussian_model();

}  // namespace elutra::analysis
