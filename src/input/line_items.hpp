#pragma once
// Helpers shared by the input readers: the items of one line read by the free-format rules with
// the state of every item, and the wording of the messages that name a file, a line and an animal.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/free_reader.hpp"
#include "support/quoted.hpp"

namespace gm {

enum class ItemState {
  Filled,   // the item received a value
  Null,     // an empty value (between two commas, or r*): the item keeps its value
  Bad,      // the value does not fit the item's type; the item keeps its value
  Skipped,  // the line holds a value after a Bad one: not converted, the item keeps its value
  Absent,   // the line (or a slash) ended before this item
};

inline constexpr std::size_t kMaxLineItems = 4;

struct LineItems {
  std::array<ItemState, kMaxLineItems> state{};
  std::array<std::string_view, kMaxLineItems> text{};  // each value as written (a view of the line)
  std::string bad_token;                               // the value of the Bad item
  std::size_t present() const;  // items the line holds before it ends (values and nulls)
};

// Reads items.size() (at most kMaxLineItems) items from this line alone, never from the next one.
// As in a free-format request, conversion stops at the first value that does not fit, and
// everything after the last item is ignored.
LineItems read_line_items(std::string_view line, std::span<const ReadItem> items);

// "line 17 of marker.dat (animal X12): " (the animal part only when one is given; shown escaped
// and capped as every item, support/quoted.hpp).
std::string line_prefix(const std::string& file, long line, std::string_view animal = {});

// A value of the line is shown in a message by quoted() or escaped() (support/quoted.hpp).

// A count with thousands separators: 49999 -> "49,999".
std::string grouped(std::int64_t n);

}  // namespace gm
