#pragma once
// Dense linear algebra helpers on Eigen.

#include <Eigen/Core>

namespace elutra::numeric {

// Moore–Penrose pseudo-inverse by singular value decomposition. Singular values s with
// s <= relative_cut · s_max are treated as zero. A matrix with a non-finite entry is a ValueError.
Eigen::MatrixXd pseudo_inverse(const Eigen::MatrixXd& matrix, double relative_cut);

}  // namespace elutra::numeric
