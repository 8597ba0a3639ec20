#pragma once
// The automation error object: what a late-bound call raises and what the
// component hands to the host's error reporter.
#include <cstdint>
#include <exception>
#include <string>

namespace com {

// Run-time error numbers the component and its platform raise themselves.
namespace err {
inline constexpr std::int32_t InvalidCall = 5;  // invalid procedure call or argument
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t ObjectNotSet = 91;
inline constexpr std::int32_t InvalidUseOfNull = 94;
inline constexpr std::int32_t CannotCreateObject = 429;
inline constexpr std::int32_t MemberNotFound = 438;
inline constexpr std::int32_t ArgumentNotOptional = 449;
inline constexpr std::int32_t WrongArgumentCount = 450;
}  // namespace err

// The standard description of a run-time error number, in the user's language.
std::string describe(std::int32_t number);

class AutomationError : public std::exception {
public:
    AutomationError(std::int32_t number, std::string source, std::string description);
    // A run-time error with its standard description.
    AutomationError(std::int32_t number, std::string source);

    std::int32_t number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

// The error being handled, as an automation error: for use inside a catch block at an
// operation boundary that traps every error. Other exceptions become number 5 (or 7
// when memory ran out) with the given source and the number's own description: their
// text never reaches a message, it is written to standard error as "[source] text".
AutomationError currentError(const std::string& source);

}  // namespace com
