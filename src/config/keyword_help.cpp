/*
 * Builds the --help keyword listing and the Markdown keyword table by walking the keyword table in
 * its declared order. Both therefore show every entry with the same default, accepted values and
 * meaning.
 */
#include "config/keyword_help.hpp"

#include <algorithm>
#include <string_view>

#include "config/keyword_table.hpp"

namespace gm {

namespace {

// Pads with spaces but never cuts: longer text comes back whole.
std::string padded_to(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Words of text in lines of at most width characters, each line after the first indented.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t column = 0;
  std::size_t k = 0;
  while (k < text.size()) {
    const std::size_t end = std::min(text.find(' ', k), text.size());
    const std::string_view word = text.substr(k, end - k);
    // Wraps greedily: a word that would pass width starts a new line. The indent is not counted in
    // column, and a word longer than width still goes whole on its own line.
    if (column > 0 && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    k = end + 1;
  }
  return out;
}

}  // namespace

std::string parameter_file_help() {
  std::string t =
      "\nThe parameter file holds file keywords, each followed by a file name on the next line,\n"
      "then a line %PARSTART, then numeric keywords, each followed by its value on the next line.\n"
      "File names are relative to the working directory. A keyword given twice takes its last\n"
      "value; lines that match no keyword are passed over (with a warning when they start with "
      "$).\n"
      "The value \"default\" of a numeric keyword (and \"--set KEYWORD=default\" of any keyword)\n"
      "gives the keyword its default, shown exactly below.\n"
      "\nKeyword          Default     Accepted         Meaning\n";
  for (const Keyword& k : keyword_table()) {
    const std::string head = padded_to(k.keyword, 16) + " " + padded_to(k.shown_default, 11) + " " +
                             padded_to(k.accepted, 16) + " ";
    // The head is 46 characters when each field fits its column. A longer field, such as the
    // 21-character default of $MINMAF or the 18-character $NOTINPEDIGREEFILE, puts the keyword on
    // its own line, the default and accepted values on the next, and then indents the meaning by
    // 46 spaces.
    if (head.size() > 46) {
      t += std::string(k.keyword) + "\n" + std::string(17, ' ') +
           "default: " + std::string(k.shown_default) + "; accepted: " + std::string(k.accepted) +
           "\n" + std::string(46, ' ');
    } else {
      t += head;
    }
    // The meaning gets 54 columns after the 46-character head, so continuation lines stay within
    // 100 columns unless one word is longer.
    t += wrapped(k.meaning, 100 - 46, 46) + "\n";
  }
  t +=
      "\nExit status: 0 the run finished; 1 it stopped on an error (the message is on the log and\n"
      "standard error); 2 the command line was wrong.\n";
  return t;
}

std::string keyword_table_markdown() {
  std::string t = "| Keyword | Default | Accepted | Meaning |\n|---|---|---|---|\n";
  for (const Keyword& k : keyword_table()) {
    t += "| `" + std::string(k.keyword) + "` | " + std::string(k.shown_default) + " | " +
         std::string(k.accepted) + " | " + std::string(k.meaning) + " |\n";
  }
  return t;
}

}  // namespace gm
