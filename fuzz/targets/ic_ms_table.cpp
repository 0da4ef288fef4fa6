// The IC-MS table cutter.
#include "conversion/ic_ms_table.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    // The input is passed as text directly, with no file written; an Error from the cutter is
    // ignored.
    fuzz::tolerate_user_errors(
        [&] { (void)conversion::extract_chromatogram_table_from_text(fuzz::as_text(data, size)); });
    return 0;
}
