/*
 * Reads and writes method files: JSON objects of version method_schema_version whose mode decides
 * which other keys may appear. parse_method drives a MethodReader over the parsed document, in
 * this order: the top-level keys are checked, then the version and mode, then the mode's settings
 * through its parameter tables. It then reads labels for FID, or normalization, signal_column,
 * groups and compounds for the other modes, and ends with cross-field rules. method_json writes
 * the same structure back from the tables. method_meta_set turns groups and compounds into a
 * GdgtMetaSet, and append_method_run keeps a Runs list in a JSON file.
 */
#include "model/method.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <type_traits>

#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::model {
namespace {

// The indent width of every JSON text written here: saved methods, method_text and the Runs file.
inline constexpr int method_indent = 2;

// Every key a method may hold at the top level; only_keys rejects any other key before the mode is
// known, and parse_method's reject calls then narrow the set by mode.
const std::vector<std::string_view> top_level_keys{"schema_version", "mode",   "settings",  "normalization",
                                                   "signal_column",  "groups", "compounds", "labels"};

// Reads one method text, naming the file and the field in every complaint.
class MethodReader {
public:
    // The source appears only in messages; load_method passes the file name, not the full path.
    explicit MethodReader(std::string_view source) : _source(source) {}

    // Every complaint has one form, e.g. Method file a.json: "compounds[3].rt" must be a finite
    // number.
    [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
        throw ValueError("Method file " + _source + ": \"" + field + "\" " + problem);
    }

    // Returns a reference into the document, so the document must outlive any use of the result; a
    // missing key fails with the given field name.
    const io::JsonValue& member(const io::JsonValue& object, const char* key, const std::string& field) const {
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd()) fail(field, "is missing.");
        return found->value;
    }

    // An empty where gives bare key names, as at the top level; otherwise the where is put in
    // front, as in normalization.extra.
    void only_keys(const io::JsonValue& object, std::span<const std::string_view> keys,
                   const std::string& where) const {
        for (const auto& entry : object.GetObject()) {
            const std::string_view key = entry.name.GetString();
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                fail(where.empty() ? std::string(key) : where + "." + std::string(key), "is not a known key.");
            }
        }
    }

    // Returns the value itself, so the check can wrap an expression, as in only_keys(object(...)).
    const io::JsonValue& object(const io::JsonValue& value, const std::string& field) const {
        if (!value.IsObject()) fail(field, "must be an object.");
        return value;
    }

    const io::JsonValue& array(const io::JsonValue& value, const std::string& field) const {
        if (!value.IsArray()) fail(field, "must be a list.");
        return value;
    }

    // An empty string fails just like a value that is not a string.
    std::string text(const io::JsonValue& value, const std::string& field) const {
        if (!value.IsString() || value.GetStringLength() == 0) fail(field, "must be a non-empty text.");
        return value.GetString();
    }

    // Integers pass and are widened to double; any non-finite value fails.
    double number(const io::JsonValue& value, const std::string& field) const {
        if (!value.IsNumber() || !std::isfinite(value.GetDouble())) fail(field, "must be a finite number.");
        return value.GetDouble();
    }

    // number runs before the IsInt64 test, so a non-number bound fails first. A bound written as
    // an integer stays integral, so [10, 30.5] gives an integral start of 10 and a fractional end
    // of 30.5, and the writer reproduces the 10 without a decimal point. Equal bounds fail,
    // because the start must be strictly smaller.
    TimeWindow window(const io::JsonValue& value, const std::string& field) const {
        if (!value.IsArray() || value.Size() != 2) fail(field, "must be a list of two numbers, start and end.");
        const auto bound = [&](const io::JsonValue& item, const char* which) {
            const double v = number(item, field + which);
            return item.IsInt64() ? io::Number::integral(item.GetInt64()) : io::Number(v);
        };
        TimeWindow result{bound(value[0], "[0]"), bound(value[1], "[1]")};
        if (!(result.start < result.end)) fail(field, "must start before it ends.");
        return result;
    }

    // Choices are looked up before numeric parameters, so a name found in both tables is read as a
    // choice. Only keys that are present change target; the rest keep what target held. The range
    // check runs once, after every key is applied, so it covers the untouched defaults too.
    template <class Settings>
    void settings(const io::JsonValue& value, Settings& target, std::span<const Parameter<Settings>> table,
                  std::span<const ChoiceParameter<Settings>> choices) const {
        for (const auto& entry : object(value, "settings").GetObject()) {
            const std::string key = entry.name.GetString();
            const std::string field = "settings." + key;
            const auto choice =
                std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.name == key; });
            if (choice != choices.end()) {
                set_choice(entry.value, target, *choice, field);
                continue;
            }
            const auto parameter =
                std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.name == key; });
            if (parameter == table.end()) fail(field, "is not a setting of this mode.");
            set_value(entry.value, target, *parameter, field);
        }
        // check_parameters' message is given the file prefix, so it reads like the reader's own
        // complaints.
        try {
            check_parameters(target, table);
        } catch (const ValueError& error) {
            throw ValueError("Method file " + _source + ": \"settings\": " + error.what());
        }
    }

private:
    ELUTRA_BEGIN_FIELD_VISITS

    template <class Settings>
    void set_value(const io::JsonValue& value, Settings& target, const Parameter<Settings>& parameter,
                   const std::string& field) const {
        // The parameter's field is a variant of member pointers, and the member's type decides
        // which JSON type is required; the remaining branch is the optional number, where JSON
        // null makes it absent.
        std::visit(
            [&](auto member) {
                auto& slot = target.*member;
                using Value = std::decay_t<decltype(slot)>;
                if constexpr (std::is_same_v<Value, bool>) {
                    if (!value.IsBool()) fail(field, "must be true or false.");
                    slot = value.GetBool();
                } else if constexpr (std::is_same_v<Value, long>) {
                    // IsInt64 rejects 5.0, so whole-number settings must be written without a
                    // fraction.
                    if (!value.IsInt64()) fail(field, "must be a whole number.");
                    slot = static_cast<long>(value.GetInt64());
                } else if constexpr (std::is_same_v<Value, double>) {
                    slot = number(value, field);
                } else {
                    slot = value.IsNull() ? std::nullopt : std::optional<double>(number(value, field));
                }
            },
            parameter.field);
    }

    // The enum type comes from the member pointer, so from_text reads against that set's table;
    // its ValueError, which lists the accepted texts, is rewrapped with the field name.
    template <class Settings>
    void set_choice(const io::JsonValue& value, Settings& target, const ChoiceParameter<Settings>& choice,
                    const std::string& field) const {
        std::visit(
            [&](auto member) {
                using Enum = std::decay_t<decltype(target.*member)>;
                try {
                    target.*member = from_text<Enum>(text(value, field));
                } catch (const ValueError& error) {
                    fail(field, std::string("is wrong: ") + error.what());
                }
            },
            choice.field);
    }

    ELUTRA_END_FIELD_VISITS

    std::string _source;
};

// indexed("compounds", 3) gives "compounds[3]".
std::string indexed(const char* list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// A JSON null means no normalization, the same as leaving the key out.
void read_normalization(const MethodReader& reader, const io::JsonValue& value, Method& method) {
    if (value.IsNull()) return;
    reader.object(value, "normalization");
    static const std::vector<std::string_view> keys{"reference_trace", "reference_window", "reference_time"};
    reader.only_keys(value, keys, "normalization");
    MethodNormalization normalization;
    normalization.reference_trace = reader.text(
        reader.member(value, "reference_trace", "normalization.reference_trace"), "normalization.reference_trace");
    // A missing window or time and a null one both leave the optional empty; only reference_trace
    // is required.
    if (value.HasMember("reference_window") && !value["reference_window"].IsNull()) {
        normalization.reference_window = reader.window(value["reference_window"], "normalization.reference_window");
    }
    if (value.HasMember("reference_time") && !value["reference_time"].IsNull()) {
        normalization.reference_time = reader.number(value["reference_time"], "normalization.reference_time");
    }
    method.normalization = std::move(normalization);
}

// One object of a list, whose place every complaint names ("compounds[3].rt").
struct ListItem {
    const MethodReader& reader;
    const io::JsonValue& value;
    std::string field;

    [[nodiscard]] std::string path(const char* key) const { return field + "." + key; }
    [[nodiscard]] const io::JsonValue& get(const char* key) const { return reader.member(value, key, path(key)); }
    [[nodiscard]] std::string text(const char* key) const { return reader.text(get(key), path(key)); }
    [[nodiscard]] double number(const char* key) const { return reader.number(get(key), path(key)); }
};

// Each item must be an object holding only the allowed keys before read sees it; an empty list
// passes without any call.
template <class Read>
void for_each_item(const MethodReader& reader, const io::JsonValue& list, const char* name,
                   std::span<const std::string_view> keys, Read read) {
    reader.array(list, name);
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        const std::string field = indexed(name, i);
        reader.only_keys(reader.object(list[i], field), keys, field);
        read(ListItem{reader, list[i], field});
    }
}

// Group names must be unique because compounds refer to their group by name; each item is compared
// with all groups read before it.
void read_groups(const MethodReader& reader, const io::JsonValue& value, Method& method) {
    static const std::vector<std::string_view> keys{"name", "window"};
    for_each_item(reader, value, "groups", keys, [&](const ListItem& item) {
        MethodGroup read{item.text("name"), reader.window(item.get("window"), item.path("window"))};
        const bool repeated = std::any_of(method.groups.begin(), method.groups.end(),
                                          [&](const MethodGroup& g) { return g.name == read.name; });
        if (repeated) reader.fail(item.path("name"), "repeats the group '" + read.name + "'.");
        method.groups.push_back(std::move(read));
    });
}

// A compound's group is matched against the groups already in method.groups, so groups must be
// read first. tolerance is optional: when present it must be above 0, and when absent
// MethodCompound's default stays.
void read_compounds(const MethodReader& reader, const io::JsonValue& value, Method& method) {
    static const std::vector<std::string_view> keys{"name", "group", "trace", "rt", "tolerance"};
    for_each_item(reader, value, "compounds", keys, [&](const ListItem& item) {
        MethodCompound compound{.name = item.text("name"),
                                .group = item.text("group"),
                                .trace = item.text("trace"),
                                .rt = item.number("rt")};
        if (item.value.HasMember("tolerance")) {
            compound.tolerance = item.number("tolerance");
            if (compound.tolerance <= 0) reader.fail(item.path("tolerance"), "must be greater than 0.");
        }
        const bool known = std::any_of(method.groups.begin(), method.groups.end(),
                                       [&](const MethodGroup& g) { return g.name == compound.group; });
        if (!known) reader.fail(item.path("group"), "names no group of \"groups\": '" + compound.group + "'.");
        method.compounds.push_back(std::move(compound));
    });
}

// No uniqueness or ordering is required of labels here.
void read_labels(const MethodReader& reader, const io::JsonValue& value, Method& method) {
    static const std::vector<std::string_view> keys{"name", "rt"};
    for_each_item(reader, value, "labels", keys, [&](const ListItem& item) {
        method.labels.push_back({item.text("name"), item.number("rt")});
    });
}

// Rules that span fields, run after everything is read. FID needs at least one label and nothing
// more. HPLC and General need a smoothing window above the factor, so a window of 3 with a factor
// of 3 fails. They also need at least one compound, and every group needs a compound. General
// allows exactly one group.
void check_mode_content(const MethodReader& reader, const Method& method) {
    if (method.mode == Mode::fid) {
        if (method.labels.empty()) reader.fail("labels", "must list at least one label for an FID method.");
        return;
    }
    if (method.peak_parameters.smoothing_window <= method.peak_parameters.smoothing_factor) {
        reader.fail("settings.smoothing_window", "must be greater than \"settings.smoothing_factor\".");
    }
    if (method.compounds.empty()) reader.fail("compounds", "must list at least one compound.");
    for (std::size_t i = 0; i < method.groups.size(); ++i) {
        const std::string& name = method.groups[i].name;
        if (std::none_of(method.compounds.begin(), method.compounds.end(),
                         [&](const MethodCompound& c) { return c.group == name; })) {
            reader.fail(indexed("groups", i), "has no compound in \"compounds\".");
        }
    }
    if (method.mode == Mode::general && method.groups.size() != 1) {
        reader.fail("groups", "must hold exactly one group in General mode.");
    }
}

// --------------------------------------------------------------------------- writing

io::JsonValue window_json(const TimeWindow& window, io::JsonAllocator& allocator) {
    // Integral bounds are written as int64, so [10, 30] reads back as integral through the
    // reader's IsInt64 test.
    io::JsonValue list(rapidjson::kArrayType);
    for (const io::Number bound : {window.start, window.end}) {
        list.PushBack(bound.integer ? io::JsonValue(static_cast<int64_t>(bound.value)) : io::JsonValue(bound.value),
                      allocator);
    }
    return list;
}

ELUTRA_BEGIN_FIELD_VISITS

template <class Settings>
io::JsonValue settings_json(const Settings& settings, std::span<const Parameter<Settings>> table,
                            std::span<const ChoiceParameter<Settings>> choices, io::JsonAllocator& allocator) {
    // Choices come first, then every parameter in table order, so a saved file lists every setting
    // and not only the changed ones. An absent optional leaves json as its default null, which the
    // reader reads back as absent.
    io::JsonValue object(rapidjson::kObjectType);
    for (const auto& choice : choices) {
        std::visit(
            [&](auto member) {
                io::add_member(object, choice.name, io::json_string(to_text(settings.*member), allocator), allocator);
            },
            choice.field);
    }
    for (const auto& parameter : table) {
        std::visit(
            [&](auto member) {
                const auto& value = settings.*member;
                using Value = std::decay_t<decltype(value)>;
                io::JsonValue json;
                if constexpr (std::is_same_v<Value, bool>) {
                    json.SetBool(value);
                } else if constexpr (std::is_same_v<Value, long>) {
                    json.SetInt64(value);
                } else if constexpr (std::is_same_v<Value, double>) {
                    json.SetDouble(value);
                } else if (value) {
                    json.SetDouble(*value);
                }
                io::add_member(object, parameter.name, std::move(json), allocator);
            },
            parameter.field);
    }
    return object;
}

ELUTRA_END_FIELD_VISITS

io::JsonValue compounds_json(const Method& method, io::JsonAllocator& allocator) {
    io::JsonValue list(rapidjson::kArrayType);
    // tolerance is always written, default or not, so a reload reproduces it exactly.
    for (const auto& compound : method.compounds) {
        io::JsonValue item(rapidjson::kObjectType);
        io::add_member(item, "name", io::json_string(compound.name, allocator), allocator);
        io::add_member(item, "group", io::json_string(compound.group, allocator), allocator);
        io::add_member(item, "trace", io::json_string(compound.trace, allocator), allocator);
        io::add_member(item, "rt", io::JsonValue(compound.rt), allocator);
        io::add_member(item, "tolerance", io::JsonValue(compound.tolerance), allocator);
        list.PushBack(item, allocator);
    }
    return list;
}

// FID methods get only settings and labels. The others get settings, then normalization and
// signal_column only when set, then groups and compounds: the key set parse_method accepts for
// each mode.
io::JsonDocument method_json(const Method& method) {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    io::add_member(document, "schema_version", io::JsonValue(method_schema_version), allocator);
    io::add_member(document, "mode", io::json_string(to_text(method.mode), allocator), allocator);
    if (method.mode == Mode::fid) {
        io::add_member(document, "settings",
                       settings_json(method.fid_parameters, fid_parameter_table(), fid_choice_table(), allocator),
                       allocator);
        io::JsonValue labels(rapidjson::kArrayType);
        for (const auto& label : method.labels) {
            io::JsonValue item(rapidjson::kObjectType);
            io::add_member(item, "name", io::json_string(label.name, allocator), allocator);
            io::add_member(item, "rt", io::JsonValue(label.rt), allocator);
            labels.PushBack(item, allocator);
        }
        io::add_member(document, "labels", std::move(labels), allocator);
        return document;
    }
    io::add_member(document, "settings",
                   settings_json(method.peak_parameters, peak_parameter_table(),
                                 std::span<const ChoiceParameter<PeakParameters>>{}, allocator),
                   allocator);
    if (method.normalization) {
        io::JsonValue normalization(rapidjson::kObjectType);
        io::add_member(normalization, "reference_trace",
                       io::json_string(method.normalization->reference_trace, allocator), allocator);
        if (method.normalization->reference_window) {
            io::add_member(normalization, "reference_window",
                           window_json(*method.normalization->reference_window, allocator), allocator);
        }
        if (method.normalization->reference_time) {
            io::add_member(normalization, "reference_time", io::JsonValue(*method.normalization->reference_time),
                           allocator);
        }
        io::add_member(document, "normalization", std::move(normalization), allocator);
    }
    if (method.signal_column) {
        io::add_member(document, "signal_column", io::json_string(*method.signal_column, allocator), allocator);
    }
    io::JsonValue groups(rapidjson::kArrayType);
    for (const auto& group : method.groups) {
        io::JsonValue item(rapidjson::kObjectType);
        io::add_member(item, "name", io::json_string(group.name, allocator), allocator);
        io::add_member(item, "window", window_json(group.window, allocator), allocator);
        groups.PushBack(item, allocator);
    }
    io::add_member(document, "groups", std::move(groups), allocator);
    io::add_member(document, "compounds", compounds_json(method, allocator), allocator);
    return document;
}

}  // namespace

// Adds to a run record a Method object with path, hash and schema version, along with the program
// version and date.
void add_method_stamp(io::JsonValue& object, const MethodStamp& stamp, io::JsonAllocator& allocator) {
    io::JsonValue method(rapidjson::kObjectType);
    io::add_member(method, "Path", io::json_string(stamp.path, allocator), allocator);
    io::add_member(method, "Hash", io::json_string(stamp.hash, allocator), allocator);
    io::add_member(method, "Schema Version", io::JsonValue(method_schema_version), allocator);
    io::add_member(object, "Method", std::move(method), allocator);
    io::add_member(object, "Elutra Version", io::json_string(stamp.elutra_version, allocator), allocator);
    io::add_member(object, "Date", io::json_string(stamp.date, allocator), allocator);
}

// Reads, appends and rewrites the file. A missing file, or one whose top level is not an object
// holding a Runs list, starts over as an object with an empty Runs list, and its old content is
// dropped. A valid object keeps its other members. make_run builds the entry with the document's
// allocator, which its values must use.
void append_method_run(const std::filesystem::path& file,
                       const std::function<io::JsonValue(io::JsonAllocator&)>& make_run) {
    io::JsonDocument document;
    if (std::filesystem::exists(file)) document = io::read_json_file(file);
    if (!document.IsObject() || !document.HasMember("Runs") || !document["Runs"].IsArray()) {
        document.SetObject();
        io::add_member(document, "Runs", io::JsonValue(rapidjson::kArrayType), document.GetAllocator());
    }
    document["Runs"].PushBack(make_run(document.GetAllocator()), document.GetAllocator());
    io::write_json_file(file, document, method_indent, true);
}

// Groups keep method order. Within a group, compounds on the same trace merge into one entry in
// file order: the first is stored as a single name, and a second turns it into a list, so two
// compounds on trace 1050 give the list form.
GdgtMetaSet method_meta_set(const Method& method) {
    GdgtMetaSet set;
    for (const auto& group : method.groups) {
        TraceCompoundMap traces;
        for (const auto& compound : method.compounds) {
            if (compound.group != group.name) continue;
            auto trace =
                std::find_if(traces.begin(), traces.end(), [&](const auto& t) { return t.first == compound.trace; });
            if (trace == traces.end()) {
                traces.emplace_back(compound.trace, compound.name);
                continue;
            }
            std::vector<std::string> names = compound_names(trace->second);
            names.push_back(compound.name);
            trace->second = std::move(names);
        }
        set.append_group(group.name, std::move(traces), group.window);
    }
    return set;
}

// The order matters: the version is checked before anything that depends on the mode, and the mode
// before settings, because the mode picks the table that reads them.
Method parse_method(std::string_view text, std::string_view source) {
    const MethodReader reader(source);
    const io::JsonDocument document = io::parse_json(text, source);
    // The root has no key, so the complaint names the whole file instead.
    reader.object(document, "(the whole file)");
    reader.only_keys(document, top_level_keys, "");
    const io::JsonValue& version = reader.member(document, "schema_version", "schema_version");
    if (!version.IsInt() || version.GetInt() != method_schema_version) {
        reader.fail("schema_version", "must be " + std::to_string(method_schema_version) +
                                          "; this Elutra reads method files of that version only.");
    }
    Method method;
    const std::string mode = reader.text(reader.member(document, "mode", "mode"), "mode");
    try {
        method.mode = from_text<Mode>(mode);
    } catch (const ValueError& error) {
        reader.fail("mode", std::string("is wrong: ") + error.what());
    }
    const bool fid = method.mode == Mode::fid;
    // Without settings, the defaults of FidParameters or PeakParameters stay unchanged and are not
    // range checked here.
    if (document.HasMember("settings")) {
        if (fid) {
            reader.settings(document["settings"], method.fid_parameters, fid_parameter_table(), fid_choice_table());
        } else {
            reader.settings(document["settings"], method.peak_parameters, peak_parameter_table(),
                            std::span<const ChoiceParameter<PeakParameters>>{});
        }
    }
    // Fails as soon as a key of another mode is present, even when its value is null.
    const auto reject = [&](const char* key, const char* modes) {
        if (document.HasMember(key)) reader.fail(key, std::string("belongs to ") + modes + " methods only.");
    };
    if (fid) {
        reject("groups", "HPLC and General");
        reject("compounds", "HPLC and General");
        reject("normalization", "HPLC");
        reject("signal_column", "General");
        read_labels(reader, reader.member(document, "labels", "labels"), method);
    } else {
        reject("labels", "FID");
        if (method.mode == Mode::hplc) reject("signal_column", "General");
        if (method.mode == Mode::general) reject("normalization", "HPLC");
        if (document.HasMember("normalization")) read_normalization(reader, document["normalization"], method);
        if (document.HasMember("signal_column")) {
            method.signal_column = reader.text(document["signal_column"], "signal_column");
        }
        // Groups before compounds: read_compounds checks each compound's group against the groups
        // read so far.
        read_groups(reader, reader.member(document, "groups", "groups"), method);
        read_compounds(reader, reader.member(document, "compounds", "compounds"), method);
    }
    check_mode_content(reader, method);
    return method;
}

// Messages name only the file name, not its folder; read failures pass up from read_text_file.
Method load_method(const std::filesystem::path& path) {
    return parse_method(io::read_text_file(path), path.filename().string());
}

// method_json's text with the same indent, plus a trailing newline.
std::string method_text(const Method& method) { return io::to_json_text(method_json(method), method_indent) + "\n"; }

// Nothing here validates the method, so a method that parse_method would reject can still be
// saved.
void save_method(const Method& method, const std::filesystem::path& path) {
    io::write_json_file(path, method_json(method), method_indent, true);
}

}  // namespace elutra::model
