# GoogleTest's header and the standard headers the suites use are most of what a test source
# costs to parse (2.5 of a typical vkit test's 15 s of CPU time at -O2 -g, read again in each of
# its 52 sources). The suites with many sources read them once, as a precompiled header:
#
#   kit_test_precompile(TARGET [WITHOUT <source>...])
#
# GCC 12 reports false -Warray-bounds errors in <string>'s inlined code through a precompiled
# header (not without one): `std::string("literal") + " " + text`, as the suites that build
# command lines write them. The sources WITHOUT lists compile on their own includes instead.
#
# Outside headers only, as for Qt's (cmake/QtPrecompiled.cmake); a target may have both. The
# Release pass builds without (CMAKE_DISABLE_PRECOMPILE_HEADERS=ON), so every test source still
# has to compile on the includes it names.
set(KIT_TEST_HEADERS
  <gtest/gtest.h> <algorithm> <array> <cstdint> <cstdio> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <optional> <sstream> <string> <vector>)

function(kit_test_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WITHOUT")
  target_precompile_headers(${target} PRIVATE ${KIT_TEST_HEADERS})
  if(arg_WITHOUT)
    set_source_files_properties(${arg_WITHOUT} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
