# Shared helpers for the project's libraries, tests and benchmarks.

function(dizirev_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # Under the sanitizers' instrumentation GCC 12 reports uninitialised reads inside the standard
  # library's own code (std::regex's states at -O1) that are not there; optimised builds without
  # the sanitizers keep the warning.
  if(DIZIREV_SANITIZE OR DIZIREV_TSAN)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# dizirev_library(<target> SOURCES_DIR <dir> [EXCLUDE_DIRS <dir>...] [DEPS <targets>...])
# Every .cpp below the folder belongs to the library, except those under EXCLUDE_DIRS
# (folders that are libraries of their own, such as engine/core inside engine/).
function(dizirev_library target)
  cmake_parse_arguments(A "" "SOURCES_DIR" "EXCLUDE_DIRS;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_SOURCES_DIR}/*.cpp ${A_SOURCES_DIR}/*.c)
  # Plain prefix comparison: a path holding regex characters ("c++", "(copy)") still matches.
  set(kept)
  foreach(src ${srcs})
    set(keep TRUE)
    foreach(ex ${A_EXCLUDE_DIRS})
      string(FIND "${src}" "${ex}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(srcs ${kept})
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
