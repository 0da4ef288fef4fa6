#pragma once
// The result of one FID fitting routine, as stored under "Model Parameters".

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace elutra::fid {

// One fitted model of a peak. In the result file it is an object whose keys come in the order
// "name", "x", "y", "params", "pcov", "error", then "idx_interest", "multi_flag" for "multi" and
// "multi_flag", "idx_interest" for "single", "asymmetric" and "tailed".
struct FitCandidate {
    std::string name;            // "multi", "single", "asymmetric" or "tailed"
    std::vector<double> x;       // the fit region's times
    std::vector<double> y;       // the fitted model at x (for multi, the sum of all components)
    std::vector<double> params;  // (amp, cen, wid) per component, (amp, cen, sigma, alpha) or (amp, cen, wid, tau)
    Eigen::MatrixXd pcov;        // parameter covariance, +inf everywhere when undetermined
    double error = 0.0;          // root-mean-square error over the fit region
    std::optional<std::size_t> idx_interest;  // multi: component of the peak of interest; else null
    bool multi_flag = false;     // true for multi

    friend bool operator==(const FitCandidate& a, const FitCandidate& b) {
        return a.name == b.name && a.x == b.x && a.y == b.y && a.params == b.params &&
               a.pcov.rows() == b.pcov.rows() && a.pcov.cols() == b.pcov.cols() &&
               (a.pcov.array() == b.pcov.array()).all() && a.error == b.error &&
               a.idx_interest == b.idx_interest && a.multi_flag == b.multi_flag;
    }
};

}  // namespace elutra::fid
