#include "fid/result_store.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>
#include <variant>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include "fid/import_data.hpp"
#include "fid/result_files.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

// What precedes the key of a sample entry in the file's layout; lines inside an entry are deeper.
constexpr std::string_view entry_indent = "\n        ";
constexpr std::string_view entry_indent_quote = "\n        \"";
// What precedes the closing brace of "Samples" in the file's layout.
constexpr std::string_view samples_closing_indent = "\n    ";
// Deeper than any result file nests; a deeper file is refused rather than recursed into.
constexpr int deepest_nesting = 256;

struct NamedExtent {
    std::string name;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Where the parts of the file lie, found in one pass over it without building the document.
struct FileLayout {
    std::vector<NamedExtent> entries;             // the whole sample entries, in file order
    std::optional<std::uint64_t> samples_open;   // the '{' of "Samples"
    std::optional<std::uint64_t> samples_close;  // the '}' of "Samples"
    std::string unfinished;                      // the sample whose entry the file cuts off, if any
    rapidjson::ParseResult error;
};

class LayoutScanner : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LayoutScanner> {
public:
    explicit LayoutScanner(const rapidjson::FileReadStream& stream, FileLayout& layout)
        : stream_(stream), layout_(layout) {}

    bool Default() { return !in_sample_map(); }  // a sample is a map, nothing else
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth_ == 1 || in_sample_map()) key_.assign(text, length);
        return true;
    }
    bool StartObject() {
        const std::uint64_t at = stream_.Tell() - 1;  // the brace is already taken
        if (depth_ == 1 && key_ == "Samples") {
            in_samples_ = true;
            layout_.samples_open = at;
        } else if (in_sample_map()) {
            begin_ = at;
            layout_.unfinished = key_;
        }
        return ++depth_ < deepest_nesting;
    }
    bool EndObject(rapidjson::SizeType) {
        --depth_;
        if (in_sample_map()) {
            layout_.entries.push_back({key_, begin_, stream_.Tell()});
            layout_.unfinished.clear();
        } else if (in_samples_ && depth_ == 1) {
            in_samples_ = false;
            layout_.samples_close = stream_.Tell() - 1;
        }
        return true;
    }
    bool StartArray() { return !in_sample_map() && ++depth_ < deepest_nesting; }
    bool EndArray(rapidjson::SizeType) {
        --depth_;
        return true;
    }

private:
    [[nodiscard]] bool in_sample_map() const { return in_samples_ && depth_ == 2; }

    const rapidjson::FileReadStream& stream_;
    FileLayout& layout_;
    int depth_ = 0;
    bool in_samples_ = false;
    std::string key_;
    std::uint64_t begin_ = 0;
};

using FilePointer = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

FileLayout scan_layout(const fs::path& file) {
    const FilePointer handle(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!handle) throw Error("Could not open " + file.string() + ".");
    std::vector<char> buffer(1 << 16);
    rapidjson::FileReadStream stream(handle.get(), buffer.data(), buffer.size());
    FileLayout layout;
    LayoutScanner scanner(stream, layout);
    rapidjson::Reader reader;
    layout.error = reader.Parse<rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, scanner);
    // The reader takes a zero byte for the end: bytes after one are loose bytes all the same.
    if (!layout.error.IsError() && stream.Tell() < fs::file_size(file)) {
        layout.error.Set(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
    }
    return layout;
}

std::string read_range(const fs::path& file, std::uint64_t begin, std::uint64_t end) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(end - begin, '\0');
    in.seekg(static_cast<std::streamoff>(begin));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw Error("Could not read " + file.string() + ".");
    return bytes;
}

// The file's pieces in order: byte ranges of the file as it is, or new text.
using Range = std::pair<std::uint64_t, std::uint64_t>;
using Piece = std::variant<Range, std::string_view>;

// Replaces the file with its pieces reassembled, a bounded buffer at a time.
void rewrite(const fs::path& file, const std::vector<Piece>& pieces) {
    io::write_file_atomically(file, [&](const io::ByteSink& sink) {
        constexpr std::uint64_t chunk = 1 << 20;
        for (const Piece& piece : pieces) {
            if (const auto* text = std::get_if<std::string_view>(&piece)) {
                sink(*text);
                continue;
            }
            const auto [begin, end] = std::get<Range>(piece);
            for (std::uint64_t at = begin; at < end; at += chunk) sink(read_range(file, at, std::min(end, at + chunk)));
        }
    });
}

// The value text of a sample entry as it stands at its depth in the file.
std::string entry_value_text(const SampleRecord& record) {
    io::JsonDocument document;
    const io::JsonValue value = to_json(record, document.GetAllocator());
    std::string text;
    for (const char c : io::to_json_text(value, result_file_indent)) {
        text += c;
        if (c == '\n') text += "        ";  // strings hold no raw line break, so every one is layout
    }
    return text;
}

std::string key_text(const std::string& name) {
    return io::to_json_text(io::JsonValue(rapidjson::StringRef(name.data(), name.size())), 0);
}

// The file with "Samples" emptied: head up to the '{' of "Samples" and the closing part from its '}'.
std::optional<IntegrationMetadata> metadata_of(const std::string& head, const std::string& closing,
                                               const fs::path& file) {
    return run_data_from_json(io::parse_json(head + closing, file.string())).integration_metadata;
}

bool parses(const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;  // the reader would stop there
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNanAndInfFlag>(text.data(), text.size());
    return !document.HasParseError();
}

// The summary form of a record: no raw data, no fit curves.
SampleRecord without_bulk(SampleRecord record) {
    record.raw_data.columns.clear();
    if (!record.processed_data) return record;
    for (auto& [label, entry] : *record.processed_data) {
        if (auto* result = std::get_if<PeakResult>(&entry)) {
            FitCandidate& model = result->model;
            model.x.clear();
            model.y.clear();
            model.params.clear();
            model.pcov.resize(0, 0);
        }
    }
    return record;
}

std::string unreadable(const fs::path& file, const FileLayout& layout) {
    return "Could not read " + file.string() + ": " + rapidjson::GetParseError_En(layout.error.Code()) +
           " (byte " + std::to_string(layout.error.Offset()) + ")";
}

// Whether the bytes a repair would drop are no more than one unfinished entry: an in-place save
// cut short leaves the start of its entry, what is left of the old closing part, and a gap of
// zero bytes before the closing part it wrote ahead.
bool only_one_unfinished_entry(std::string_view dropped, std::string_view closing) {
    while (!dropped.empty() && dropped.back() == '\0') dropped.remove_suffix(1);
    while (!dropped.empty() && !closing.empty() && dropped.back() == closing.back()) {
        dropped.remove_suffix(1);
        closing.remove_suffix(1);
    }
    const auto first = dropped.find(entry_indent_quote);
    return first == std::string_view::npos || dropped.find(entry_indent_quote, first + 1) == std::string_view::npos;
}

// The closing brace of "Samples" in a file whose end was cut off or followed by loose bytes: the
// first one after the last whole entry that, with the head, makes a whole document, as long as
// that drops no more than one unfinished entry.
std::optional<std::uint64_t> closing_brace_after(const fs::path& file, std::uint64_t from, const std::string& head) {
    const std::string rest = read_range(file, from, fs::file_size(file));
    const std::string brace = std::string(samples_closing_indent) + "}";
    for (auto at = rest.find(brace); at != std::string::npos; at = rest.find(brace, at + 1)) {
        const std::size_t close = at + samples_closing_indent.size();
        const std::string_view dropped = std::string_view(rest).substr(0, at);
        if (parses(head + rest.substr(close)) && only_one_unfinished_entry(dropped, std::string_view(rest).substr(at))) {
            return from + close;
        }
    }
    return std::nullopt;
}

}  // namespace

ResultStore::ResultStore(const fs::path& output_folder, std::ostream& out)
    : file_(output_folder / result_file_name) {
    open(out);
}

void ResultStore::open(std::ostream& out) {
    summary_ = RunData{};
    extents_ = {};
    std::error_code error;
    exists_ = fs::exists(file_, error);
    if (!exists_) return;
    FileLayout layout = scan_layout(file_);
    if (!layout.samples_open) {
        if (layout.error.IsError()) throw ParseError(unreadable(file_, layout));
        return;  // no "Samples": the first save writes the file anew
    }
    const std::string head = read_range(file_, 0, *layout.samples_open + 1);
    const std::uint64_t after_last = layout.entries.empty() ? *layout.samples_open + 1 : layout.entries.back().end;
    if (layout.error.IsError()) {
        const auto close = closing_brace_after(file_, after_last, head);
        if (!close) throw ParseError(unreadable(file_, layout) + "; it was left as it is.");
        rewrite(file_, {Range{0, after_last}, samples_closing_indent, Range{*close, fs::file_size(file_)}});
        out << result_file_name << " ended in "
            << (layout.unfinished.empty() ? "the loose bytes of a save that was stopped"
                                          : "an unfinished entry for '" + layout.unfinished + "'")
            << "; the end was cut back to the last whole sample"
            << (layout.unfinished.empty() ? ".\n" : ", which will be integrated again.\n");
        open(out);
        return;
    }
    closing_ = std::string(samples_closing_indent) + read_range(file_, *layout.samples_close, fs::file_size(file_));
    summary_.integration_metadata = metadata_of(head, closing_.substr(samples_closing_indent.size()), file_);
    insert_at_ = after_last;
    for (const NamedExtent& entry : layout.entries) {
        extents_.insert_or_assign(entry.name, Extent{entry.begin, entry.end});
        add_to_summary(entry.name, read(entry.name));
    }
}

void ResultStore::add_to_summary(const std::string& name, SampleRecord record) {
    summary_.samples.insert_or_assign(name, without_bulk(std::move(record)));
}

SampleRecord ResultStore::read(const std::string& name) const {
    const Extent* extent = extents_.find(name);
    if (extent == nullptr) throw KeyError(std::string(result_file_name) + " holds no sample '" + name + "'.");
    return sample_record_from_json(io::parse_json(read_range(file_, extent->begin, extent->end), file_.string()), name);
}

void ResultStore::put(const std::string& name, const SampleRecord& record,
                      const std::optional<IntegrationMetadata>& meta) {
    if (summary_.samples.empty() && !summary_.integration_metadata) {
        create(name, record, meta);
    } else if (extents_.contains(name)) {
        replace(name, entry_value_text(record));
    } else {
        append(name, entry_value_text(record));
    }
    add_to_summary(name, record);
}

void ResultStore::create(const std::string& name, const SampleRecord& record,
                         const std::optional<IntegrationMetadata>& meta) {
    RunData content;
    content.samples.insert_or_assign(name, record);
    content.integration_metadata = meta;
    save_json(content, file_.parent_path());
    std::ostream quiet(nullptr);
    open(quiet);
}

void ResultStore::append(const std::string& name, const std::string& value_text) {
    const std::string entry =
        (summary_.samples.empty() ? "" : ",") + std::string(entry_indent) + key_text(name) + ": " + value_text;
    const std::uint64_t end_of_entry = insert_at_ + entry.size();
    if (end_of_entry < fs::file_size(file_)) {
        // The new closing part would overlap the old one: assemble the file anew instead.
        rewrite(file_, {Range{0, insert_at_}, std::string_view(entry), std::string_view(closing_)});
    } else {
        io::write_at(file_, end_of_entry, closing_, true);
        io::write_at(file_, insert_at_, entry, false);
    }
    extents_.insert_or_assign(name, Extent{end_of_entry - value_text.size(), end_of_entry});
    insert_at_ = end_of_entry;
}

void ResultStore::replace(const std::string& name, const std::string& value_text) {
    const Extent old = extents_.at(name);
    rewrite(file_, {Range{0, old.begin}, std::string_view(value_text), Range{old.end, fs::file_size(file_)}});
    // Unsigned wrap-around makes the shift right whichever way the entry changed size.
    const std::uint64_t shift = old.begin + value_text.size() - old.end;
    for (auto& [other, extent] : extents_) {
        if (extent.begin > old.begin) extent.begin += shift;
        if (extent.begin >= old.begin) extent.end += shift;
    }
    insert_at_ += shift;
}

}  // namespace elutra::fid
