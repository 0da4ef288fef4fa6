// The FID result file (FID_output.json): read, listed, and written back as JSON.
#include <sstream>

#include "fid/import_data.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    static const auto file = fuzz::fresh_folder("fid_result") / "FID_output.json";
    fuzz::write_bytes(file, fuzz::as_text(data, size));
    std::ostringstream out;
    fuzz::tolerate_user_errors([&] {
        // The output stream is discarded. Only when a run is loaded is it turned back into a JSON
        // value and written out as text, so the writer is fuzzed on whatever the reader accepted.
        if (const auto run = fid::load_result_file(file, true, true, out)) {
            io::JsonDocument document;
            (void)io::to_json_text(fid::to_json(*run, document.GetAllocator()), 2);
        }
    });
    return 0;
}
