# Shared helpers for the project's libraries, tests and benchmarks.

function(dizirev_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# dizirev_library(<target> SOURCES_DIR <dir> [EXCLUDE_DIRS <dir>...] [DEPS <targets>...])
# Every .cpp below the folder belongs to the library, except those under EXCLUDE_DIRS
# (folders that are libraries of their own, such as engine/core inside engine/).
function(dizirev_library target)
  cmake_parse_arguments(A "" "SOURCES_DIR" "EXCLUDE_DIRS;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_SOURCES_DIR}/*.cpp ${A_SOURCES_DIR}/*.c)
  foreach(ex ${A_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${ex}/")
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
    dizirev_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS} Threads::Threads)
  endif()
endfunction()
