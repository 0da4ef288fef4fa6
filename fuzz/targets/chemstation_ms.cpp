// ChemStation MS scans (.ms), finished and unfinished, whole and rounded m/z labels.
#include "corvane/agilent/chemstation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto file = fuzz::fresh_folder("ms") / "MSD1.MS";
    fuzz::write_bytes(file, fuzz::as_text(data, size));
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_ms(file, 0); });
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_ms_partial(file, 2); });
    return 0;
}
