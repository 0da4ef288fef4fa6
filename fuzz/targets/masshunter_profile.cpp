// MassHunter profile blocks (MSProfile.bin, LZF compressed) behind sound scan records.
// The input is the profile file, then the calibration file (see split_two).
#include "corvane/agilent/masshunter.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto acq_data = [] {
        auto folder = fuzz::fresh_folder("masshunter_profile") / "AcqData";
        fuzz::write_masshunter_folder(folder);
        return folder;
    }();
    const auto [profile, calibration] = fuzz::split_two(fuzz::as_text(data, size));
    fuzz::write_bytes(acq_data / "MSProfile.bin", profile);
    fuzz::write_bytes(acq_data / "MSMassCal.bin", calibration);
    fuzz::tolerate_user_errors([&] { (void)corvane::masshunter::parse_msdata(acq_data, 0); });
    return 0;
}
