# One static library per source folder; sources are picked up by folder so a new
# file needs no build edit.
#   zelk_library(<name> DEPS <libraries...> [EXTRA_SOURCES <files...>])
# makes zelk_<name> from the folder it is called in (<name> of a nested folder
# joins the parts with "_": platform/linux is platform_linux). DEPS may name only
# zelk_ libraries defined before it: src/CMakeLists.txt adds the folders in
# dependency order, which keeps the direction one-way. A source may include only
# headers of its own folder and of the folders it links, directly or through
# them; zelk_include_check (part of every build) fails the build otherwise.
function(zelk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(RELATIVE_PATH _folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(_visible "${_folder}")
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^zelk_")
      if(NOT TARGET ${dep})
        message(FATAL_ERROR "zelk_${name} may not depend on ${dep}: it is not defined before it "
                            "(folders depend only on folders added earlier in src/CMakeLists.txt)")
      endif()
      get_property(_theirs GLOBAL PROPERTY zelk_visible_${dep})
      list(APPEND _visible ${_theirs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _visible)
  set_property(GLOBAL PROPERTY zelk_visible_zelk_${name} "${_visible}")
  string(REPLACE ";" " " _visibleText "${_visible}")
  set_property(GLOBAL APPEND_STRING PROPERTY zelk_include_rules "${_folder}: ${_visibleText}\n")

  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(NOT _sources AND NOT ARG_EXTRA_SOURCES)
    # A folder still being written: headers only, nothing to compile yet.
    add_library(zelk_${name} INTERFACE)
    target_include_directories(zelk_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(zelk_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(zelk_${name} STATIC ${_all} ${ARG_EXTRA_SOURCES})
  target_include_directories(zelk_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(zelk_${name} PRIVATE -Wall -Wextra)
  target_link_libraries(zelk_${name} PUBLIC ${ARG_DEPS})
endfunction()

# Writes the include rules of every library ("<folder>: <folders it may use>")
# and checks every source of src/ against them in each build.
function(zelk_include_check)
  get_property(_rules GLOBAL PROPERTY zelk_include_rules)
  set(_manifest "${PROJECT_BINARY_DIR}/include_rules.txt")
  file(CONFIGURE OUTPUT "${_manifest}" CONTENT "${_rules}")
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")
  set(_stamp "${PROJECT_BINARY_DIR}/include_check.stamp")
  add_custom_command(
    OUTPUT "${_stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_includes.py"
            --rules "${_manifest}" --src "${PROJECT_SOURCE_DIR}/src"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/check_includes.py" "${_manifest}" ${_files}
    COMMENT "Checking that each folder includes only the folders it depends on"
    VERBATIM)
  add_custom_target(zelk_include_check ALL DEPENDS "${_stamp}")
endfunction()

# Checks in each build that every source reads files and network answers
# through the capped readers (cmake/check_file_reads.py says how).
function(zelk_read_check)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")
  set(_stamp "${PROJECT_BINARY_DIR}/read_check.stamp")
  add_custom_command(
    OUTPUT "${_stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_file_reads.py" --src "${PROJECT_SOURCE_DIR}/src"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/check_file_reads.py" ${_files}
    COMMENT "Checking that files and network answers are read with a size cap"
    VERBATIM)
  add_custom_target(zelk_read_check ALL DEPENDS "${_stamp}")
endfunction()

# One GoogleTest executable per test folder; each test case is its own CTest test.
function(zelk_test_folder name)
  # PROPERTIES: extra test properties (key value ...); ENVIRONMENT: extra VAR=value entries.
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;LABELS;EXTRA_SOURCES;PROPERTIES;ENVIRONMENT" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(test_${name} ${_sources} ${ARG_EXTRA_SOURCES})
  target_compile_options(test_${name} PRIVATE -Wall -Wextra)
  target_link_libraries(test_${name} PRIVATE zelk_testsupport ${ARG_DEPS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(_extra ${ARG_PROPERTIES})
  if(ARG_ENVIRONMENT)
    list(APPEND _extra ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # Names are Suite/Test/row: parameter values (byte dumps for structs) stay out.
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ${_extra})
endfunction()
