# Turns the translation table (src/translations/translations.tsv) into C++.
# Run by the build as: cmake -DINPUT=<tsv> -DOUTPUT=<cpp> -P this file.
#
# Input: UTF-8; lines that start with "#" and empty lines are comments. The
# first other line is the header, "key" and then one locale code per column.
# Every further line is one key and its texts, tab-separated, one column per
# locale. An empty cell is a gap (the locale lacks the key). Inside a text "\t"
# stands for a tab, "\n" for a line break and "\\" for a backslash; any other
# backslash is an error.
#
# Output: string literals only, so the table refers to constants of the
# program and copies nothing at run time. The lines are walked with
# string(FIND)/string(SUBSTRING) rather than CMake lists, so that ";", "[" and
# "]" in a text stay plain characters.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=<tsv> -DOUTPUT=<cpp> -P generate_translations.cmake")
endif()

file(READ "${INPUT}" content)
string(REPLACE "\r\n" "\n" content "${content}")

# Splits the text held in the variable named `var` at the first `sep` into
# HEAD and TAIL; FOUND says whether a separator was there (without one, HEAD is
# the whole text). A function, not a macro: macro arguments are substituted as
# text and would lose backslashes.
function(split_first var sep)
  string(FIND "${${var}}" "${sep}" at)
  if(at EQUAL -1)
    set(HEAD "${${var}}" PARENT_SCOPE)
    set(TAIL "" PARENT_SCOPE)
    set(FOUND FALSE PARENT_SCOPE)
  else()
    string(SUBSTRING "${${var}}" 0 ${at} head)
    math(EXPR next "${at} + 1")
    string(SUBSTRING "${${var}}" ${next} -1 tail)
    set(HEAD "${head}" PARENT_SCOPE)
    set(TAIL "${tail}" PARENT_SCOPE)
    set(FOUND TRUE PARENT_SCOPE)
  endif()
endfunction()

function(check_text where text)
  set(rest "${text}")
  string(REPLACE "\\\\" "" rest "${rest}")
  string(REPLACE "\\t" "" rest "${rest}")
  string(REPLACE "\\n" "" rest "${rest}")
  string(FIND "${rest}" "\\" stray)
  if(NOT stray EQUAL -1)
    message(FATAL_ERROR "${where}: unknown escape (only \\t, \\n and \\\\ are allowed)")
  endif()
  string(FIND "${text}" "\r" cr)
  if(NOT cr EQUAL -1)
    message(FATAL_ERROR "${where}: carriage return inside a text")
  endif()
endfunction()

set(rest "${content}")
set(line_no 0)
set(locale_count 0)
set(keys "")
set(key_literals "")
set(rows "")
while(NOT rest STREQUAL "")
  split_first(rest "\n")
  set(line "${HEAD}")
  set(rest "${TAIL}")
  math(EXPR line_no "${line_no} + 1")
  if(line STREQUAL "")
    continue()
  endif()
  string(SUBSTRING "${line}" 0 1 first_char)
  if(first_char STREQUAL "#")
    continue()
  endif()

  set(cells "${line}")
  set(n 0)
  while(TRUE)
    split_first(cells "\t")
    set(cell_${n} "${HEAD}")
    math(EXPR n "${n} + 1")
    if(NOT FOUND)
      break()
    endif()
    set(cells "${TAIL}")
  endwhile()

  if(locale_count EQUAL 0)
    if(NOT cell_0 STREQUAL "key" OR n LESS 2)
      message(FATAL_ERROR "${INPUT}:${line_no}: the header must be \"key\" and the locale codes")
    endif()
    math(EXPR locale_count "${n} - 1")
    set(locale_literals "")
    foreach(i RANGE 1 ${locale_count})
      if(NOT cell_${i} MATCHES "^[A-Za-z]+(-[A-Za-z0-9]+)*$")
        message(FATAL_ERROR "${INPUT}:${line_no}: \"${cell_${i}}\" is no locale code")
      endif()
      string(APPEND locale_literals "    \"${cell_${i}}\",\n")
    endforeach()
    continue()
  endif()

  math(EXPR cells_wanted "${locale_count} + 1")
  if(NOT n EQUAL cells_wanted)
    message(FATAL_ERROR "${INPUT}:${line_no}: ${n} cells, the header has ${cells_wanted}")
  endif()
  set(key "${cell_0}")
  if(NOT key MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)*$")
    message(FATAL_ERROR "${INPUT}:${line_no}: \"${key}\" is no translation key")
  endif()
  list(FIND keys "${key}" seen)
  if(NOT seen EQUAL -1)
    message(FATAL_ERROR "${INPUT}:${line_no}: key ${key} appears twice")
  endif()
  list(APPEND keys "${key}")
  string(APPEND key_literals "    \"${key}\",\n")

  string(APPEND rows "    {")
  foreach(i RANGE 1 ${locale_count})
    set(text "${cell_${i}}")
    if(text STREQUAL "")
      string(APPEND rows "{}, ")
    else()
      check_text("${INPUT}:${line_no}" "${text}")
      string(REPLACE "\"" "\\\"" text "${text}")
      string(APPEND rows "\"${text}\", ")
    endif()
  endforeach()
  string(APPEND rows "},\n")
endwhile()

if(locale_count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no header line")
endif()
list(LENGTH keys key_count)
if(key_count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no keys")
endif()

file(WRITE "${OUTPUT}" "// Generated from translations.tsv by cmake/generate_translations.cmake: do not edit.
#include \"translations/table_source.hpp\"

#include <array>

namespace trelmar::translation_source {
namespace {

constexpr std::size_t kLocaleCount = ${locale_count};
constexpr std::size_t kKeyCount = ${key_count};

constexpr std::array<std::string_view, kLocaleCount> kLocales = {
${locale_literals}};

constexpr std::array<std::string_view, kKeyCount> kKeys = {
${key_literals}};

// kTexts[key][locale]; an empty view with no data is a gap.
constexpr std::string_view kTexts[kKeyCount][kLocaleCount] = {
${rows}};

}  // namespace

std::span<const std::string_view> locale_codes() { return kLocales; }
std::span<const std::string_view> keys() { return kKeys; }

std::optional<std::string_view> text(std::size_t key, std::size_t locale) {
    if (key >= kKeyCount || locale >= kLocaleCount || kTexts[key][locale].data() == nullptr) return std::nullopt;
    return kTexts[key][locale];
}

}  // namespace trelmar::translation_source
")
