#pragma once

#include <string>

namespace tavrelin {

// A failure carried as a value: where it came from, its code and the sentence
// shown to the user.
struct Error {
    std::string domain;
    long code = 0;
    std::string localizedDescription;

    friend bool operator==(const Error&, const Error&) = default;
};

// Domain of errors made from errno values; the code is the errno value.
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";

}  // namespace tavrelin
