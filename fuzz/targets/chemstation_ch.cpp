// ChemStation signal files (.ch), every header variant.
#include "corvane/agilent/chemstation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    // The path is made once per process; each input overwrites the same file before it is parsed,
    // and an Error from the parse is ignored.
    static const auto file = fuzz::fresh_folder("ch") / "SIGNAL.CH";
    fuzz::write_bytes(file, fuzz::as_text(data, size));
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_ch(file); });
    return 0;
}
