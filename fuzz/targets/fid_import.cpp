// The FID text export import: one .txt file in a folder.
#include <sstream>

#include "fid/import_data.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto folder = fuzz::fresh_folder("fid_import");
    fuzz::write_bytes(folder / "sample.txt", fuzz::as_text(data, size));
    std::ostringstream out;
    std::istringstream in;
    fuzz::tolerate_user_errors([&] { (void)fid::import_data(folder, out, in); });
    return 0;
}
