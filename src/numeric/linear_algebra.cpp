#include "numeric/linear_algebra.hpp"

#include <Eigen/SVD>

#include "io/error.hpp"

namespace elutra::numeric {

TruncatedSvd truncated_svd(const Eigen::MatrixXd& matrix, double relative_cut) {
    if (!matrix.allFinite()) throw ValueError("Cannot decompose a matrix with undefined or infinite entries.");
    if (matrix.size() == 0) return {Eigen::MatrixXd(matrix.rows(), 0), Eigen::VectorXd(0), Eigen::MatrixXd(matrix.cols(), 0)};
    // The divide-and-conquer SVD keeps wide Vandermonde matrices (hundreds of columns) fast; it falls
    // back to Jacobi rotations for small ones by itself.
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(matrix, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    const double cut = relative_cut * s[0];
    Eigen::Index rank = 0;
    while (rank < s.size() && s[rank] > cut) ++rank;
    return {svd.matrixU().leftCols(rank), s.head(rank), svd.matrixV().leftCols(rank)};
}

Eigen::MatrixXd pseudo_inverse(const Eigen::MatrixXd& matrix, double relative_cut) {
    const TruncatedSvd svd = truncated_svd(matrix, relative_cut);
    return svd.v * svd.s.cwiseInverse().asDiagonal() * svd.u.transpose();
}

}  // namespace elutra::numeric
