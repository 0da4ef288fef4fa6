// MassHunter scan records (MSScan.bin) in an otherwise sound AcqData folder.
#include "corvane/agilent/masshunter.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    // The sound AcqData folder is written once per process; each input replaces only MSScan.bin,
    // so every other file stays valid.
    static const auto acq_data = [] {
        auto folder = fuzz::fresh_folder("masshunter_scans") / "AcqData";
        fuzz::write_masshunter_folder(folder);
        return folder;
    }();
    fuzz::write_bytes(acq_data / "MSScan.bin", fuzz::as_text(data, size));
    fuzz::tolerate_user_errors([&] { (void)corvane::masshunter::parse_msdata(acq_data, 1); });
    return 0;
}
