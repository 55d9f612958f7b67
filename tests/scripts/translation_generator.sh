#!/usr/bin/env bash
# The translation table generator: texts with characters that CMake, TSV or
# C++ treat specially come out byte for byte, gaps stay gaps, and malformed
# files stop the build with the line at fault. $1: the build folder (unused).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
gen="$here/cmake/generate_translations.cmake"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Row a: ; [ ] " and the three escapes; row b: a gap in de; row c: ${X} and @X@
# must not be expanded.
printf '# comment\n\nkey\ten\tde\na.b\tx;y [z] "q" \\\\ tab\\tnl\\n end\t]\nc_d\t;\t\ne\t${CMAKE_COMMAND} @X@ %%{V}\tü\n' > "$tmp/ok.tsv"
cmake -DINPUT="$tmp/ok.tsv" -DOUTPUT="$tmp/ok.cpp" -P "$gen" || fail "valid file refused"

cat > "$tmp/main.cpp" <<'CPP'
#include <cstdio>
#include "translations/table_source.hpp"
namespace s = trelmar::translation_source;
int main() {
    for (std::size_t k = 0; k < s::keys().size(); ++k) {
        for (std::size_t l = 0; l < s::locale_codes().size(); ++l) {
            const auto t = s::text(k, l);
            std::printf("%.*s/%.*s=%s%.*s|\n", int(s::keys()[k].size()), s::keys()[k].data(),
                        int(s::locale_codes()[l].size()), s::locale_codes()[l].data(), t ? "" : "GAP",
                        t ? int(t->size()) : 0, t ? t->data() : "");
        }
    }
}
CPP
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Werror -I "$here/src" "$tmp/ok.cpp" "$tmp/main.cpp" -o "$tmp/dump" \
  || fail "generated C++ does not compile"
printf 'a.b/en=x;y [z] "q" \\ tab\tnl\n end|\na.b/de=]|\nc_d/en=;|\nc_d/de=GAP|\ne/en=${CMAKE_COMMAND} @X@ %%{V}|\ne/de=ü|\n' > "$tmp/want"
"$tmp/dump" > "$tmp/got"
cmp -s "$tmp/want" "$tmp/got" || { diff "$tmp/want" "$tmp/got" >&2 || true; fail "texts changed on the way"; }

refuse() {  # refuse <name> <expected message part> <file contents>
    printf "$3" > "$tmp/$1.tsv"
    if cmake -DINPUT="$tmp/$1.tsv" -DOUTPUT="$tmp/$1.cpp" -P "$gen" 2> "$tmp/$1.err"; then
        fail "$1: accepted"
    fi
    grep -q -- "$2" "$tmp/$1.err" || { cat "$tmp/$1.err" >&2; fail "$1: no \"$2\" in the message"; }
}
refuse escape "escape.tsv:2: unknown escape" 'key\ten\na\tx\\q\n'
refuse trailing "trailing.tsv:2: unknown escape" 'key\ten\na\tx\\\n'
refuse twice "twice.tsv:3: key a appears twice" 'key\ten\na\tx\na\ty\n'
refuse short "short.tsv:2: 2 cells, the header has 3" 'key\ten\tde\na\tx\n'
refuse long "long.tsv:2: 3 cells, the header has 2" 'key\ten\na\tx\ty\n'
refuse badkey "\"A.b\" is no translation key" 'key\ten\nA.b\tx\n'
refuse header "the header must be" 'id\ten\na\tx\n'
refuse nokeys "no keys" 'key\ten\n'
echo "translation generator ok"
