// MassLynx function index and data (_FUNC001.IDX, _FUNC001.DAT): every pair width,
// with and without calibration. The input is the index, then the data (see split_two).
#include "corvane/waters/masslynx.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto raw = [] {
        auto folder = fuzz::fresh_folder("masslynx_function") / "RUN.raw";
        fuzz::write_masslynx_folder(folder);
        return folder;
    }();
    const auto [index, pairs] = fuzz::split_two(fuzz::as_text(data, size));
    fuzz::write_bytes(raw / "_FUNC001.IDX", index);
    fuzz::write_bytes(raw / "_FUNC001.DAT", pairs);
    const auto file = raw / "_FUNC001.DAT";
    fuzz::tolerate_user_errors([&] { (void)corvane::masslynx::parse_function(file, 0, '+'); });
    fuzz::tolerate_user_errors(
        [&] { (void)corvane::masslynx::parse_function(file, 3, '-', std::vector<double>{1.5, 0.99, 1e-6}); });
    return 0;
}
