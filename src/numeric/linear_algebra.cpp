#include "numeric/linear_algebra.hpp"

#include <Eigen/SVD>

#include "io/error.hpp"

namespace elutra::numeric {

Eigen::MatrixXd pseudo_inverse(const Eigen::MatrixXd& matrix, double relative_cut) {
    if (!matrix.allFinite()) throw ValueError("Cannot invert a matrix with undefined or infinite entries.");
    if (matrix.size() == 0) return Eigen::MatrixXd::Zero(matrix.cols(), matrix.rows());
    // The divide-and-conquer SVD keeps wide Vandermonde matrices (hundreds of columns) fast; it falls
    // back to Jacobi rotations for small ones by itself.
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(matrix, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    const double cut = relative_cut * s[0];
    Eigen::VectorXd inverse = Eigen::VectorXd::Zero(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
        if (s[i] > cut) inverse[i] = 1.0 / s[i];
    return svd.matrixV() * inverse.asDiagonal() * svd.matrixU().transpose();
}

}  // namespace elutra::numeric
