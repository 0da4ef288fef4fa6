#pragma once
// Settles the retention-time window of every compound group of a run.

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/gdgt_meta_set.hpp"

namespace elutra::integration {

// true: the set's own windows; false: ask on the console; a sequence: one custom window
// per group, owned by the caller.
using WindowChoice = std::variant<bool, std::reference_wrapper<std::vector<model::TimeWindow>>>;

// The windows the analyses of a run open with. Each one is the very entry the driver
// writes the final window bounds back into: a set's window entry, a caller's custom
// window, or a window typed at the prompt (kept here). Move-only, so those stay put.
class WindowInfo {
public:
    WindowInfo(const std::vector<model::TraceCompoundMap>& gdgt_dict, std::vector<std::string> trace_ids);

    [[nodiscard]] std::size_t size() const { return _windows.size(); }
    [[nodiscard]] model::TimeWindow& window(std::size_t group) const { return *_windows.at(group); }
    // The set's trace-to-compound mappings, one per group.
    [[nodiscard]] const std::vector<model::TraceCompoundMap>& GDGT_dict() const { return *_gdgt_dict; }  // NOLINT
    // The trace ids of all groups in group order; a trace shared by groups repeats.
    [[nodiscard]] const std::vector<std::string>& trace_ids() const { return _trace_ids; }

    void use_window(model::TimeWindow& entry) { _windows.push_back(&entry); }
    void keep_window(model::TimeWindow answered);

private:
    std::vector<model::TimeWindow*> _windows;
    std::vector<std::unique_ptr<model::TimeWindow>> _answered;
    const std::vector<model::TraceCompoundMap>* _gdgt_dict;
    std::vector<std::string> _trace_ids;
};

// ValueError "The number of custom windows provided does not match the number of GDGT
// groups selected." for a custom sequence of the wrong length; EndOfInput when the
// console input ends while a prompt waits.
WindowInfo hand_window_params(WindowChoice windows, std::vector<model::TimeWindow>& default_windows,
                              const model::GdgtMetaSet& gdgt_meta_set, std::istream& in = std::cin,
                              std::ostream& out = std::cout);

// A list as the console shows it: ['isoGDGTs'] and [0, 35].
std::string list_text(const std::vector<std::string>& texts);

}  // namespace elutra::integration
