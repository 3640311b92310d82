# Every folder is one library built from the sources it holds (and those of
# the SUBDIRS it is arranged in); new files are picked up at the next build
# without editing the lists.
function(dravlen_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  set(source_globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(header_globs "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND source_globs "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
    list(APPEND header_globs "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per tests/*_test.cpp file, so that a test file that does
# not build yet never stops the others from running. DIR names a subfolder
# whose tests/ to use; DATA a test-data folder other than that tests/data;
# LIBS what the tests and their helpers link besides the library.
function(dravlen_tests lib)
  cmake_parse_arguments(ARG "" "DIR;DATA" "LIBS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_DIR)
    set(dir "${dir}/${ARG_DIR}")
  endif()
  set(data "${dir}/tests/data")
  if(ARG_DATA)
    set(data "${ARG_DATA}")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${dir}/tests/*_test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${dir}/tests/*_helpers.cpp")
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target "${lib}_${base}")
    add_executable(${target} ${src} ${helpers})
    target_link_libraries(${target} PRIVATE ${lib} dravlen_testmain ${ARG_LIBS})
    target_compile_definitions(${target} PRIVATE
      DRAVLEN_TEST_DATA="${data}"
      DRAVLEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(base MATCHES "^wayland_")
      # A wayland_*_test runs in a headless Wayland session of its own, or is
      # skipped, saying why, on a machine that cannot make one.
      add_test(NAME ${target} COMMAND bash "${PROJECT_SOURCE_DIR}/testsupport/under-weston.sh"
        "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}" $<TARGET_FILE:${target}>)
      set(environment "QT_QPA_PLATFORM=wayland;LC_ALL=C.UTF-8")
      if(DRAVLEN_SANITIZE)
        # Qt's wayland plugin and libwayland-client keep allocations to the
        # end of the process, partly in a module unloaded by then (no name
        # to suppress it by); our own code's leaks are found by the same
        # code's offscreen tests.
        string(APPEND environment ";ASAN_OPTIONS=detect_leaks=0")
      endif()
      set_tests_properties(${target} PROPERTIES
        ENVIRONMENT "${environment}"
        SKIP_RETURN_CODE 77
        TIMEOUT 600)
    else()
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT 600)
    endif()
  endforeach()
endfunction()

# A library whose sources may not include what PATTERN matches (a layer
# kept apart from the one above it): its sources are looked at before they
# are compiled, and the build stops, naming each such include and WHY.
function(dravlen_forbid_includes lib)
  cmake_parse_arguments(ARG "" "PATTERN;WHY" "" ${ARGN})
  get_target_property(sources ${lib} SOURCES)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
  list(REMOVE_ITEM sources ${tests})
  set(list "${CMAKE_CURRENT_BINARY_DIR}/${lib}_sources.txt")
  string(REPLACE ";" "\n" text "${sources}")
  file(GENERATE OUTPUT "${list}" CONTENT "${text}\n")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${lib}_includes.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DLIST=${list}" "-DPATTERN=${ARG_PATTERN}" "-DWHY=${ARG_WHY}" "-DSTAMP=${stamp}"
            -P "${PROJECT_SOURCE_DIR}/cmake/LayerIncludes.cmake"
    DEPENDS ${sources} "${list}" "${PROJECT_SOURCE_DIR}/cmake/LayerIncludes.cmake"
    COMMENT "Checking the includes of ${lib}"
    VERBATIM)
  add_custom_target(${lib}_includes DEPENDS "${stamp}")
  add_dependencies(${lib} ${lib}_includes)
endfunction()
