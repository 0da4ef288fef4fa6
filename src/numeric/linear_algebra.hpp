#pragma once
// Dense linear algebra helpers on Eigen.

#include <Eigen/Core>

namespace elutra::numeric {

// The singular value decomposition matrix = u · diag(s) · vᵀ restricted to the singular values
// s > relative_cut · s_max (thin: u is rows × r, v is cols × r, s descending).
struct TruncatedSvd {
    Eigen::MatrixXd u;
    Eigen::VectorXd s;
    Eigen::MatrixXd v;
};
// ValueError for a matrix with a non-finite entry.
TruncatedSvd truncated_svd(const Eigen::MatrixXd& matrix, double relative_cut);

// Moore–Penrose pseudo-inverse by singular value decomposition. Singular values s with
// s <= relative_cut · s_max are treated as zero. A matrix with a non-finite entry is a ValueError.
Eigen::MatrixXd pseudo_inverse(const Eigen::MatrixXd& matrix, double relative_cut);

}  // namespace elutra::numeric
