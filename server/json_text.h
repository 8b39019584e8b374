// JSON string text written by hand, for the replies the server makes for
// every request: the same bytes the JSON library writes, without building
// a JSON object first.
#pragma once

#include <string>
#include <string_view>

namespace mosun_server {

// Appends `value` as the inside of a JSON string, escaped as the JSON
// library writes it (characters as themselves, not \u escapes); false, with
// `out` partly written, for invalid UTF-8.
bool AppendJsonString(std::string& out, std::string_view value);

}  // namespace mosun_server
