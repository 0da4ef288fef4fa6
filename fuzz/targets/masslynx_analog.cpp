// MassLynx analog channels: the channel table (_CHROMS.INF), then channel 1's data
// (_CHRO001.DAT), split as in split_two.
#include "corvane/waters/masslynx.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto raw = [] {
        auto folder = fuzz::fresh_folder("masslynx_analog") / "RUN.raw";
        fuzz::write_masslynx_folder(folder);
        return folder;
    }();
    const auto [table, channel] = fuzz::split_two(fuzz::as_text(data, size));
    fuzz::write_bytes(raw / "_CHROMS.INF", table);
    fuzz::write_bytes(raw / "_CHRO001.DAT", channel);
    fuzz::tolerate_user_errors([&] { (void)corvane::masslynx::parse_analog(raw); });
    return 0;
}
