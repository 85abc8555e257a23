# Each case writes a small project that uses cmake/KestrixChecks.cmake and
# configures it: a project that keeps the rules configures, every other stops
# with the message expected.
#   cmake -D KX_SOURCE_DIR=<repository> -D KX_WORK_DIR=<folder> -P LayerCheckCases.cmake

# A project of two libraries: kx_core (core/) and kx_app (app/, linking kx_core).
# <core_include> and <app_include> are include lines of their headers; <extra> is
# added at the end of the top-level list, before the check.
function(write_project dir core_include app_include extra)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(LayerCase C)\n"
    "include(${KX_SOURCE_DIR}/cmake/KestrixChecks.cmake)\n"
    "add_subdirectory(core)\n"
    "add_subdirectory(app)\n"
    "${extra}\n"
    "kx_check_layers()\n")
  file(WRITE ${dir}/src/core/CMakeLists.txt "add_library(kx_core STATIC core.c)\n")
  file(WRITE ${dir}/src/core/core.c "int kx_core;\n")
  file(WRITE ${dir}/src/core/Core.h "#pragma once\n${core_include}\n")
  file(WRITE ${dir}/src/app/CMakeLists.txt
    "add_library(kx_app STATIC app.c)\n"
    "target_link_libraries(kx_app PUBLIC \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_core>\")\n")
  file(WRITE ${dir}/src/app/app.c "int kx_app;\n")
  file(WRITE ${dir}/src/app/App.h "#pragma once\n${app_include}\n")
endfunction()

# run_case(<name> <expected message or "">): configures the project written last.
function(run_case name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${KX_WORK_DIR}/${name}/src -B ${KX_WORK_DIR}/${name}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: the configuration failed:\n${err}")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: the configuration passed; expected: ${expected}")
  elseif(NOT err MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected \"${expected}\" in:\n${err}")
  endif()
endfunction()

write_project(${KX_WORK_DIR}/layered "#include <stdio.h>" "#include \"core/Core.h\"" "")
run_case(layered "")

write_project(${KX_WORK_DIR}/upward "#include \"app/App.h\"" "" "")
run_case(upward "core/Core.h includes from app/, but kx_core does not link kx_app")
