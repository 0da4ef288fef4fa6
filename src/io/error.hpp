#pragma once
// The error types every layer throws, and the cancellation signal.

#include <stdexcept>
#include <string>
#include <string_view>

namespace elutra {

// Base of every failure that carries a message meant for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // Short name of the failure's kind, e.g. "ValueError", for logs and consoles.
    [[nodiscard]] virtual std::string_view kind() const noexcept { return "Error"; }
};

#define ELUTRA_ERROR_KIND(Name)                                                        \
    class Name : public Error {                                                         \
    public:                                                                             \
        using Error::Error;                                                             \
        [[nodiscard]] std::string_view kind() const noexcept override { return #Name; } \
    }

ELUTRA_ERROR_KIND(ValueError);       // an argument or setting out of its allowed range
ELUTRA_ERROR_KIND(FileNotFound);     // a file or folder that does not exist
ELUTRA_ERROR_KIND(ParseError);       // a file whose content cannot be understood
ELUTRA_ERROR_KIND(WriteError);       // a file that cannot be written
ELUTRA_ERROR_KIND(KeyError);         // a name that is not in a table or mapping
ELUTRA_ERROR_KIND(FitNotConverged);  // a fit that ran out of evaluations
ELUTRA_ERROR_KIND(EndOfInput);       // standard input closed while a prompt waited

#undef ELUTRA_ERROR_KIND

// Thrown when the user closes an interactive window or chooses to stop a run.
// Deliberately not a std::exception, so generic error handlers let it pass.
class Cancelled {
public:
    explicit Cancelled(std::string reason = "Cancelled by the user.") : _reason(std::move(reason)) {}
    [[nodiscard]] const std::string& reason() const noexcept { return _reason; }

private:
    std::string _reason;
};

// "Kind: message" for an exception of any type, for one-line error reports.
std::string describe_error(const std::exception& error);

}  // namespace elutra
