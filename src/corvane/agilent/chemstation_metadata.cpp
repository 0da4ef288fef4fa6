// Acquisition date and vial position of a .D directory, from its data files or,
// failing that, from its side files.
#include "corvane/agilent/chemstation.hpp"

#include <algorithm>
#include <functional>

#include "corvane/text_util.hpp"
#include "corvane/xml_document.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "io/text.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

// The first Sample Position field whose Value is a single whitespace-free token gives the
// position. Fields holding several tokens are passed over, but a field with no Value or an empty
// one throws.
std::optional<std::string> sample_info_position(const fs::path& path) {
    const auto document = XmlDocument::parse_file(path);
    for (xmlNode* field : document.xpath("//Field[Name=\"Sample Position\"]")) {
        const auto values = child_elements(field, "Value");
        const std::string text = values.empty() ? std::string() : node_text(values.front());
        if (text.empty()) {
            throw ParseError(path.string() + ": a Sample Position field has no value.");
        }
        if (io::split_whitespace(text).size() == 1) {
            return text;
        }
    }
    return std::nullopt;
}

// The last token of the first line that contains "Alsbottle" and ends in a nonzero integer is
// returned. Example: "Alsbottle 12" gives "12". Lines with bottle 0 are skipped, and a non-integer
// ending throws.
std::optional<std::string> runstart_position(const fs::path& path) {
    for (const auto& line : split_lines(io::read_text_file(path))) {
        const std::string_view trimmed = io::trim(line);
        if (trimmed.find("Alsbottle") == std::string_view::npos) {
            continue;
        }
        const auto tokens = io::split_whitespace(trimmed);
        const auto number = parse_integer(tokens.back());
        if (!number) {
            throw ParseError(path.string() + ": the bottle number in \"" + std::string(trimmed) +
                             "\" is not an integer.");
        }
        if (*number != 0) {
            return tokens.back();
        }
    }
    return std::nullopt;
}

// The targets are tried in the order given. The first one found and followed by a non-empty token
// wins.
std::optional<std::string> first_next_token(const std::vector<std::string>& tokens,
                                            std::initializer_list<const char*> targets) {
    for (const char* target : targets) {
        if (auto token = get_nextstr(tokens, target); token && !token->empty()) {
            return token;
        }
    }
    return std::nullopt;
}

// The text is first reduced by ascii_text. The first line that holds one of the two phrases and
// yields a token decides the result. Single quotes are stripped from that token.
std::optional<std::string> run_log_position(const fs::path& path) {
    for (const auto& line : split_lines(ascii_text(io::read_text_file(path)))) {
        std::optional<std::string> token;
        if (line.find("Method started") != std::string::npos) {
            token = first_next_token(io::split_whitespace(line), {"vial#", "location"});
        } else if (line.find("Instrument running sample") != std::string::npos) {
            token = first_next_token(io::split_whitespace(line), {"Vial", "location", "sample"});
        }
        if (token) {
            std::erase(*token, '\'');
            return token;
        }
    }
    return std::nullopt;
}

// A missing AcqData or a missing sample_info.xml gives no position. An AcqData that exists but is
// not a folder throws.
std::optional<std::string> acq_data_position(const fs::path& directory) {
    const fs::path acq_data = directory / "AcqData";
    if (!fs::exists(acq_data)) {
        return std::nullopt;
    }
    if (!fs::is_directory(acq_data)) {
        throw ParseError(acq_data.string() + " is not a folder.");
    }
    const fs::path sample_info = acq_data / "sample_info.xml";
    return fs::exists(sample_info) ? sample_info_position(sample_info) : std::nullopt;
}

}  // namespace

// Only the first exact, case-sensitive occurrence of the target counts. When it is the last token,
// there is no next one and nothing is returned.
std::optional<std::string> get_nextstr(const std::vector<std::string>& str_list, const std::string& target_str) {
    const auto found = std::find(str_list.begin(), str_list.end(), target_str);
    if (found == str_list.end() || found + 1 == str_list.end()) {
        return std::nullopt;
    }
    return *(found + 1);
}

std::optional<std::string> get_xml_vialnum(const fs::path& path) {
    const auto document = XmlDocument::parse_file(path);
    // local-name() matches VialNumber elements whatever their namespace prefix. The first one with
    // non-empty text wins.
    for (xmlNode* node : document.xpath("//*[local-name()='VialNumber']")) {
        if (auto text = node_text(node); !text.empty()) {
            return text;
        }
    }
    return std::nullopt;
}

// The date and vialpos are each taken from the first data file, in the order given, that carries
// them. The side files are consulted whenever either key is still missing, and they only ever
// supply vialpos.
Metadata parse_metadata(const fs::path& path, const std::vector<DataFile>& datafiles) {
    Metadata metadata{{"vendor", "Agilent"}};
    for (const char* key : {"date", "vialpos"}) {
        for (const auto& file : datafiles) {
            if (const auto* value = file.metadata.find(key)) {
                metadata.set(key, *value);
                break;
            }
        }
    }
    if (metadata.contains("date") && metadata.contains("vialpos")) {
        return metadata;
    }
    // The wrapped reader runs only when path / name exists. Path, name and reader are captured by
    // value in the returned callable.
    const auto in_file = [&](const char* name, std::function<std::optional<std::string>(const fs::path&)> reader) {
        return [path, name, reader]() -> std::optional<std::string> {
            const fs::path file = path / name;
            return fs::exists(file) ? reader(file) : std::nullopt;
        };
    };
    const std::vector<std::function<std::optional<std::string>()>> side_files = {
        in_file("sequence.acam_", get_xml_vialnum),
        in_file("sample.acaml", get_xml_vialnum),
        [&] { return acq_data_position(path); },
        in_file("runstart.txt", runstart_position),
        in_file("RUN.LOG", run_log_position),
    };
    // The side files are tried in the listed order, and the first position found wins. A file that
    // exists but cannot be read throws, which ends the search.
    for (const auto& side_file : side_files) {
        if (auto position = side_file()) {
            metadata.set("vialpos", std::move(*position));
            break;
        }
    }
    return metadata;
}

}  // namespace elutra::corvane::chemstation
