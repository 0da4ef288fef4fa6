// MassLynx text side files: polarities (_extern.inf), then the header with date, vial
// and calibration (_HEADER.TXT), split as in split_two; read as a whole .raw folder.
#include "corvane/waters/waters.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto raw = [] {
        auto folder = fuzz::fresh_folder("masslynx_text") / "RUN.raw";
        fuzz::write_masslynx_folder(folder);
        return folder;
    }();
    const auto [external, header] = fuzz::split_two(fuzz::as_text(data, size));
    fuzz::write_bytes(raw / "_extern.inf", external);
    fuzz::write_bytes(raw / "_HEADER.TXT", header);
    fuzz::tolerate_user_errors([&] { (void)corvane::waters::read(raw, {.prec = 1}); });
    fuzz::tolerate_user_errors([&] { (void)corvane::waters::read_metadata(raw); });
    return 0;
}
