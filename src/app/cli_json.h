#pragma once

#include <string>
#include <string_view>

namespace tavrelin {

bool isValidUtf8(std::string_view text);

// `text` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD, so the literal is always valid JSON (and valid UTF-8).
std::string jsonString(std::string_view text);

// Standard base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

}  // namespace tavrelin
