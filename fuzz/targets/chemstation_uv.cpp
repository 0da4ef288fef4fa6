// ChemStation UV spectra (.uv), finished and still acquiring.
#include "corvane/agilent/chemstation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    // Made once per process; every input overwrites the same file.
    static const auto file = fuzz::fresh_folder("uv") / "DAD1.UV";
    fuzz::write_bytes(file, fuzz::as_text(data, size));
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_uv(file); });
    // The same bytes are read a second time as a file still acquiring, so both readers see every
    // input.
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_uv_partial(file); });
    return 0;
}
