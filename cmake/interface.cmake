# Derives the exported interface from the public header: every line that
# starts with "IMGOP_API" declares one entry point. Writes
#   MAP      the linker version script (those names, plus EXTRA, nothing else)
#   SYMBOLS  the expected export list, one name a line, for the export test
#   CHECK    a C++ file asserting that each entry point's imgop_*_fn type
#            matches its declaration
# Run as: cmake -DHEADER=... -DEXTRA="main" -DMAP=... -DSYMBOLS=... -DCHECK=... -P interface.cmake
file(STRINGS "${HEADER}" declarations REGEX "^IMGOP_API ")
set(names "")
foreach(line IN LISTS declarations)
  if(NOT line MATCHES "^IMGOP_API [^;(]*[ *]([A-Za-z_][A-Za-z_0-9]*) *\\(")
    message(FATAL_ERROR "cannot read the entry point declared in: ${line}")
  endif()
  list(APPEND names ${CMAKE_MATCH_1})
endforeach()
list(LENGTH names declared)
if(declared EQUAL 0)
  message(FATAL_ERROR "no IMGOP_API declaration in ${HEADER}")
endif()

set(map "/* Generated from imgop.h: the declared entry points and ${EXTRA}. */\n{\n  global:\n")
set(symbols "")
set(check "// Generated from imgop.h: every entry point's pointer type matches it.\n")
string(APPEND check "#include <type_traits>\n\n#include \"imgop.h\"\n\n")
foreach(name IN LISTS names EXTRA)
  string(APPEND map "    ${name};\n")
  string(APPEND symbols "${name}\n")
endforeach()
foreach(name IN LISTS names)
  # imgop_gaussiansmoothing_c -> imgop_gaussiansmoothing_fn, get_width_c -> imgop_get_width_fn
  string(REGEX REPLACE "^imgop_" "" stem "${name}")
  string(REGEX REPLACE "_c$" "" stem "${stem}")
  string(APPEND check "static_assert(std::is_same<decltype(&${name}), imgop_${stem}_fn>::value,\n"
                      "              \"imgop_${stem}_fn differs from ${name}\");\n")
endforeach()
string(APPEND map "  local:\n    *;\n};\n")

file(WRITE "${MAP}" "${map}")
file(WRITE "${SYMBOLS}" "${symbols}")
file(WRITE "${CHECK}" "${check}")
