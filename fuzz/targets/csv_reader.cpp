// The CSV reader: whole tables, a text column, a row cap and a column filter.
#include "fuzz_support.hpp"
#include "io/csv_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    const auto text = fuzz::as_text(data, size);
    fuzz::tolerate_user_errors([&] { (void)io::parse_csv(text); });
    io::CsvReadOptions options;
    options.max_rows = 3;
    options.text_columns = {"Sample", "Unnamed: 0"};
    options.keep_column = [](std::string_view name) { return name.size() % 2 == 0; };
    fuzz::tolerate_user_errors([&] { (void)io::parse_csv(text, options); });
    static const auto file = fuzz::fresh_folder("csv") / "table.csv";
    fuzz::write_bytes(file, text);
    fuzz::tolerate_user_errors([&] { (void)io::read_csv_header(file); });
    return 0;
}
