/*
 * Builds a model::Method from a finished run's outputs. It locates the output folder, takes the
 * first sample name in results_peak_area.csv as the reference, reads that sample's JSON record and
 * detects the data layout of the folder above the output folder. For General data, each recorded
 * group gets the caller's window, and each compound gets its first retention time on one signal
 * column. For HPLC data, group names are looked up in a compound-group set to find each compound's
 * trace and the group's window, and an alignment reference time is measured when normalization is
 * asked for without one. Compounds without a time are named in the notes, groups left empty are
 * dropped, and a method with no compound at all is refused.
 */
#include "integration/method_from_results.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "input/time_normalization.hpp"
#include "integration/gdgt_meta_file.hpp"
#include "integration/output_names.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/number_text.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

const char* const output_folder_name = "Output_Elutra";

// Accepts either the output folder or the sample folder above it. A child Output_Elutra wins, so
// /data/run1 and /data/run1/Output_Elutra resolve alike.
fs::path resolve_output_folder(const fs::path& given) {
    return fs::is_directory(given / output_folder_name) ? given / output_folder_name : given;
}

std::string reference_sample(const fs::path& results_path) {
    if (!fs::exists(results_path)) {
        throw FileNotFound("There is no results table " + results_path.string() +
                           ": a method is made from the outputs of a finished run.");
    }
    // Sample Name is listed as a text column so its values land in texts, which is where they are
    // read below.
    io::CsvReadOptions read;
    read.text_columns = {"Sample Name"};
    const io::CsvTable table = io::read_csv(results_path, read);
    const io::CsvColumn* names = table.find("Sample Name");
    // A missing column and a header-only table both count as "no sample yet".
    if (names == nullptr || names->texts.empty()) {
        throw ValueError("The results table " + results_path.string() + " holds no sample yet.");
    }
    return names->texts.front();
}

// The first retention time the record holds for the compound; none for a compound never integrated.
std::optional<double> recorded_rt(const io::JsonValue& group, const std::string& compound) {
    // The compound must be an object member that carries "Retention Time"; anything else counts as
    // never integrated.
    const auto found = group.FindMember(compound.c_str());
    if (found == group.MemberEnd() || !found->value.IsObject() || !found->value.HasMember("Retention Time")) {
        return std::nullopt;
    }
    const io::JsonValue& times = found->value["Retention Time"];
    // Only the first element counts, and it must be a finite number: [12.4, 13.0] gives 12.4,
    // while an empty array or a non-number gives none.
    if (!times.IsArray() || times.Empty() || !times[0].IsNumber() || !std::isfinite(times[0].GetDouble())) {
        return std::nullopt;
    }
    return times[0].GetDouble();
}

model::GdgtMetaSet saved_groups(std::ostream& notes) {
    // Saved compound groups take precedence over the "4" presets, and the note tells which source
    // supplied the traces and windows.
    if (fs::exists(gdgt_meta_path())) {
        notes << "Traces and windows of the groups: the saved compound groups, " << gdgt_meta_path().string() << ".\n";
        return json_to_gdgt_meta(load_gdgt_meta_json());
    }
    notes << "Traces and windows of the groups: the presets (no saved compound groups were found).\n";
    return model::get_gdgt("4");
}

std::size_t group_index(const model::GdgtMetaSet& set, const std::string& name) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set.group_name(i) == name) return i;
    }
    // set.size() is the not-found value, and callers compare against it.
    return set.size();
}

// Adds the compounds of one recorded group in the set's order; those without a time are named.
void add_group(model::Method& method, const std::string& group_name, const model::TraceCompoundMap& traces,
               const io::JsonValue& recorded, double tolerance, std::vector<std::string>& without_time) {
    // Walks the set's traces rather than the record, so each compound's trace and order come from
    // the set; a compound the set lists but the record lacks ends up in without_time.
    for (const auto& [trace, carried] : traces) {
        for (const auto& compound : model::compound_names(carried)) {
            if (const auto rt = recorded_rt(recorded, compound)) {
                method.compounds.push_back({compound, group_name, trace, *rt, tolerance});
            } else {
                without_time.push_back(compound);
            }
        }
    }
}

// Compounds the record holds but the set's group does not: no trace is known for them.
void note_unknown_compounds(const model::TraceCompoundMap& traces, const io::JsonValue::Member& group,
                            std::ostream& notes) {
    // The reverse check: record members that no trace of the group lists are only noted, never
    // added, because a method compound needs a trace.
    for (const auto& compound : group.value.GetObject()) {
        const std::string name = compound.name.GetString();
        const bool known = std::any_of(traces.begin(), traces.end(), [&](const auto& trace) {
            const auto names = model::compound_names(trace.second);
            return std::find(names.begin(), names.end(), name) != names.end();
        });
        if (!known) {
            notes << "Left out: " << name << " of " << group.name.GetString()
                  << ": the compound groups do not say which trace carries it.\n";
        }
    }
}

void add_multi_channel_groups(model::Method& method, const io::JsonDocument& record, const std::string& sample,
                              const FromResultsOptions& options, std::vector<std::string>& without_time,
                              std::ostream& notes) {
    // The caller's groups take precedence; saved_groups, and its note, are consulted only when
    // none were given.
    const model::GdgtMetaSet set = options.groups ? *options.groups : saved_groups(notes);
    for (const auto& member : record.GetObject()) {
        if (!member.value.IsObject()) continue;  // "Sample Name"
        const std::string name = member.name.GetString();
        const std::size_t group = group_index(set, name);
        // An unknown group is an error rather than a note, because without the set its window is
        // unknown as well.
        if (group == set.size()) {
            throw ValueError("The record of " + sample + " holds the group '" + name +
                             "', which the compound groups do not hold: the outputs do not say which traces "
                             "carry its compounds or its window. Save that group in the compound groups first.");
        }
        // Window and compound map are taken at the same index, so they describe the same group.
        method.groups.push_back({name, set.window[group]});
        add_group(method, name, set.GDGT_dict[group], member.value, options.tolerance, without_time);
        note_unknown_compounds(set.GDGT_dict[group], member, notes);
    }
}

void add_single_channel_group(model::Method& method, const io::JsonDocument& record, const input::DataSchema& schema,
                              const FromResultsOptions& options, std::vector<std::string>& without_time) {
    // A General method cannot be built without a window, since the outputs do not hold one.
    if (!options.general_window) {
        throw ValueError(
            "The outputs of a General run do not record its window: give the window the run used "
            "(the interactive default is the time range of the first 1000 rows of the first file).");
    }
    // With no signal column given, the first detected column becomes every compound's trace, while
    // method.signal_column stores only what the caller gave, absent included.
    const std::string signal = options.signal_column.value_or(schema.signal_columns.front());
    method.signal_column = options.signal_column;
    for (const auto& member : record.GetObject()) {
        if (!member.value.IsObject()) continue;
        const std::string name = member.name.GetString();
        method.groups.push_back({name, *options.general_window});
        // General compounds come straight from the record's members, because one signal column
        // carries them all and no group set is needed.
        for (const auto& compound : member.value.GetObject()) {
            const std::string compound_name = compound.name.GetString();
            if (const auto rt = recorded_rt(member.value, compound_name)) {
                method.compounds.push_back({compound_name, name, signal, *rt, options.tolerance});
            } else {
                without_time.push_back(compound_name);
            }
        }
    }
}

// Where the reference peak lay in the reference sample, as the alignment finds it.
void add_reference_time(model::MethodNormalization& normalization, const input::DataSchema& schema,
                        const fs::path& sample_folder, const std::string& sample, std::ostream& notes) {
    // The sample's file is matched by stem, so "S01.csv" belongs to sample S01; a sample with no
    // matching file leaves time empty.
    const auto file = std::find_if(schema.csv_files.begin(), schema.csv_files.end(),
                                   [&](const std::string& name) { return fs::path(name).stem() == sample; });
    std::optional<double> time;
    if (file != schema.csv_files.end()) {
        // Only the reference trace is read, together with the detected time column.
        const auto tables =
            input::read_data_concurrently(sample_folder, {*file}, {normalization.reference_trace}, schema.time_column);
        const double infinity = std::numeric_limits<double>::infinity();
        // An absent reference window becomes an unbounded one, so the whole trace is searched.
        const model::TimeWindow window =
            normalization.reference_window.value_or(model::TimeWindow{io::Number(-infinity), io::Number(infinity)});
        time = input::discrete_time_shift(tables.front(), window.start, window.end, schema.time_column,
                                          normalization.reference_trace);
    }
    // A missing file or a missing peak leaves reference_time unset; the note says each batch
    // folder will then align on its own first sample.
    if (!time) {
        notes << "Alignment: no reference peak of trace " << normalization.reference_trace << " was found in " << sample
              << "; a batch aligns each folder on its own first sample.\n";
        return;
    }
    normalization.reference_time = *time;
    notes << "Alignment: the reference peak lies at " << io::format_double(*time) << " min in " << sample << ".\n";
}

}  // namespace

model::Method method_from_results(const fs::path& output_folder, const FromResultsOptions& options,
                                  std::ostream& notes) {
    const fs::path folder = resolve_output_folder(output_folder);
    const std::string sample = reference_sample(folder / "results_peak_area.csv");
    const fs::path record_path = folder / "Individual Samples" / record_file_name(sample);
    // A results row whose record file is gone stops the run here, before any layout detection.
    if (!fs::exists(record_path)) {
        throw FileNotFound("The record of the reference sample " + sample + " is missing: " + record_path.string());
    }
    const io::JsonDocument record = io::read_json_file(record_path);
    // The layout is detected in the parent of the output folder, where the sample files lie.
    const input::DataSchema schema = input::detect_data_schema(folder.parent_path());

    model::Method method;
    // Parameters pass through model::checked before any group is built, so its errors come before
    // those about the record.
    method.peak_parameters = model::checked(options.parameters);
    std::vector<std::string> without_time;
    if (schema.schema_type == model::SchemaType::single_channel) {
        method.mode = model::Mode::general;
        add_single_channel_group(method, record, schema, options, without_time);
    } else {
        method.mode = model::Mode::hplc;
        method.normalization = options.normalization;
        // A reference time the caller already gave is kept; only a missing one is measured in the
        // reference sample.
        if (method.normalization && !method.normalization->reference_time) {
            add_reference_time(*method.normalization, schema, folder.parent_path(), sample, notes);
        }
        add_multi_channel_groups(method, record, sample, options, without_time, notes);
    }
    notes << "Picks: the retention times of " << sample << ", the first sample of the results table.\n"
          << "Settings and retention-time alignment: the outputs do not record them; the method holds the ones "
             "given here (defaults otherwise).\n";
    // Every compound skipped for lack of a time is named, in the order the groups were walked.
    for (const auto& compound : without_time) {
        notes << "Left out: " << compound << " has no retention time in the record of " << sample << ".\n";
    }
    // Checked before empty groups are dropped: a record whose compounds all lack times ends here
    // rather than yielding an empty method.
    if (method.compounds.empty()) {
        throw ValueError("The record of " + sample +
                         " holds no retention time of any compound: there is nothing "
                         "to pick.");
    }
    // Removes groups none of whose compounds got a time, so a group whose compounds all lacked
    // times leaves no window behind in the method.
    std::erase_if(method.groups, [&](const model::MethodGroup& group) {
        return std::none_of(method.compounds.begin(), method.compounds.end(),
                            [&](const model::MethodCompound& c) { return c.group == group.name; });
    });
    return method;
}

}  // namespace elutra::integration
