// MassLynx function table (_FUNCTNS.INF): read alone and as the channel list of a function.
#include "corvane/waters/masslynx.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto raw = [] {
        auto folder = fuzz::fresh_folder("masslynx_functns") / "RUN.raw";
        fuzz::write_masslynx_folder(folder);
        return folder;
    }();
    fuzz::write_bytes(raw / "_FUNCTNS.INF", fuzz::as_text(data, size));
    fuzz::tolerate_user_errors([&] { (void)corvane::masslynx::parse_funcinf(raw / "_FUNCTNS.INF"); });
    fuzz::tolerate_user_errors([&] { (void)corvane::masslynx::parse_spectrum(raw, 0); });
    return 0;
}
