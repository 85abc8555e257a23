# Helpers shared by every subsystem folder.
#
# kx_library(<name> [SOURCES ...] [GLOB <dir>...] [DEPS ...] [PUBLIC_LIBS ...])
#   A static library. Sources are the files listed plus every *.cpp found in the
#   GLOB folders (non-recursive). Dependencies named in DEPS that are kx_ libraries
#   are linked whole-archive, so the static class registrations inside them are
#   kept in every executable and test that links them.
function(kx_library name)
  cmake_parse_arguments(KX "" "" "SOURCES;GLOB;DEPS;PUBLIC_LIBS" ${ARGN})
  set(srcs ${KX_SOURCES})
  foreach(dir ${KX_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep ${KX_DEPS})
    if(dep MATCHES "^kx_")
      target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    else()
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  if(KX_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${KX_PUBLIC_LIBS})
  endif()
endfunction()

# kx_link(<target> <libs>...): link kx_ libraries whole-archive, others normally.
function(kx_link target)
  foreach(dep ${ARGN})
    if(dep MATCHES "^kx_")
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    else()
      target_link_libraries(${target} PRIVATE ${dep})
    endif()
  endforeach()
endfunction()

# kx_test(<name> LABELS <label>... [TIMEOUT <seconds>] [SOURCES ...] [GLOB <dir>...] LIBS ...)
#   One GoogleTest executable; every test in it becomes a CTest test with all the
#   labels given (e.g. "interop slow") and the timeout (300 s unless given).
#   Tests run with HOME and the XDG folders inside their own temporary folder
#   (see tests/support/TestEnv.h).
function(kx_test name)
  cmake_parse_arguments(KX "" "TIMEOUT" "LABELS;SOURCES;GLOB;LIBS" ${ARGN})
  set(srcs ${KX_SOURCES})
  foreach(dir ${KX_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT KX_LABELS)
    message(FATAL_ERROR "kx_test(${name}): give at least one label")
  endif()
  add_executable(${name} ${srcs})
  kx_link(${name} ${KX_LIBS} kx_testsupport GTest::gtest)
  if(NOT KX_TIMEOUT)
    set(KX_TIMEOUT 300)
  endif()
  # Tests of one executable that use a server share its fixtures (schemas, tables,
  # ports): they run one at a time, while different executables still run in parallel.
  set(lock_props)
  if("db" IN_LIST KX_LABELS OR "ssh" IN_LIST KX_LABELS OR "e2e" IN_LIST KX_LABELS)
    set(lock_props RESOURCE_LOCK ${name})
  endif()
  # Discovery runs when ctest starts, not as a build step: a test executable run
  # straight after its link can fail with "Text file busy" in a parallel build.
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
  # Discovery hands its PROPERTIES on as one flat list, where a second label would
  # be read as a property name. So the properties are set by a CTest script of our
  # own, included after the discovered tests, over the list discovery leaves.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${KX_LABELS}\" TIMEOUT ${KX_TIMEOUT} ${lock_props})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# kx_forms_library(<name> [SOURCES ...] [GLOB <dir>...] [DEPS ...] [PUBLIC_LIBS ...])
#   A library of windows in a forms/ folder (Qt Widgets): built like kx_library,
#   position-independent, and recorded so that the windowed program's module
#   (app/, loaded by the Kestrix executable only for a start without parameters)
#   takes its objects. The module resolves the core's symbols from the
#   executable, so it must not carry a second copy of them: only the objects of
#   forms libraries go into it, and the libraries outside kx_ that they name
#   (Qt, QScintilla, libjpeg) are linked to it. Tests link a forms library like
#   any kx_ library.
function(kx_forms_library name)
  cmake_parse_arguments(KX "" "" "SOURCES;GLOB;DEPS;PUBLIC_LIBS" ${ARGN})
  kx_library(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
  set_property(GLOBAL APPEND PROPERTY KX_FORMS_LIBRARIES ${name})
  foreach(dep ${KX_DEPS} ${KX_PUBLIC_LIBS})
    if(NOT dep MATCHES "^kx_")
      set_property(GLOBAL APPEND PROPERTY KX_FORMS_SYSTEM_LIBS ${dep})
    endif()
  endforeach()
endfunction()

# kx_soname(<var> <library file>): the SONAME of a shared library, the name a
# library opened at run time (dlopen) is looked up by.
function(kx_soname var lib)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${lib} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "Cannot read the SONAME of ${lib}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
