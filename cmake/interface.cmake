# Writes the header hosts include, OUTPUT_HEADER: the source HEADER with the
# line "/* @IMGOP_VERSION_MACROS@ */" replaced by the file VERSION_MACROS.
# Derives the exported interface from it: every line that starts with
# "IMGOP_API" declares one entry point. Writes
#   MAP      the linker version script (those names, plus EXTRA, nothing else)
#   SYMBOLS  the expected export list, one name a line, for the export test
#   CHECK    a C++ file asserting that each entry point's imgop_*_fn type
#            matches its declaration
# Run as: cmake -DHEADER=... -DVERSION_MACROS=... -DOUTPUT_HEADER=... -DEXTRA="main"
#           -DMAP=... -DSYMBOLS=... -DCHECK=... -P interface.cmake
set(marker "/* @IMGOP_VERSION_MACROS@ */\n")
file(READ "${HEADER}" header)
file(READ "${VERSION_MACROS}" macros)
string(FIND "${header}" "${marker}" at)
string(FIND "${header}" "${marker}" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last)
  message(FATAL_ERROR "${HEADER} must hold the line ${marker} exactly once")
endif()
string(REPLACE "${marker}" "${macros}" header "${header}")
file(WRITE "${OUTPUT_HEADER}" "${header}")

file(STRINGS "${OUTPUT_HEADER}" declarations REGEX "^IMGOP_API ")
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
