#pragma once
// Splits an argument text into words the way a user writes them, without ever handing it
// to a shell: blanks separate words, single quotes keep everything literally, double
// quotes keep everything but a backslash before '"' or '\', and a backslash outside quotes
// keeps the next character. Nothing is expanded: "$(...)", backticks, ';', '|', '*', '~'
// and '#' are ordinary characters.

#include <string>
#include <string_view>
#include <vector>

namespace KV::UIA::DETAIL {

class CommandWords
{
public:
    // False (and `words` untouched) for an unbalanced quote or a trailing backslash.
    static bool split(std::string_view text, std::vector<std::string>& words);
};

} // namespace KV::UIA::DETAIL
