#pragma once
// Items of the input as messages show them. An item may hold anything a file holds: a NUL byte
// (which would end the message for every reader of the log that takes it as a C string), a
// carriage return or escape sequence (which would rewrite the terminal line), or 50 MB of one
// unbroken ID. So control bytes and the backslash are written as escapes (\0, \t, \n, \r, \\,
// \xHH) and an item longer than kShownItemBytes is cut at a character boundary, followed by
// "..." and its full length.

#include <cstddef>
#include <string>
#include <string_view>

namespace gm {

inline constexpr std::size_t kShownItemBytes = 64;

// The item with control bytes escaped and its length capped: X12, A\0B, ABCD...(52,428,800 bytes).
std::string escaped(std::string_view value);

// The same between apostrophes: 'abc'.
std::string quoted(std::string_view value);

}  // namespace gm
