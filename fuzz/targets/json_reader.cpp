// The JSON reader, and the writer on whatever it accepted.
#include "fuzz_support.hpp"
#include "io/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    fuzz::tolerate_user_errors([&] {
        const auto document = io::parse_json(fuzz::as_text(data, size));
        const auto text = io::to_json_text(document, 2);
        (void)io::parse_json(text, "rewritten JSON");
    });
    return 0;
}
