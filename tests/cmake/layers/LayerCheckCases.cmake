# Each case writes a small project that uses cmake/KestrixChecks.cmake and
# configures it: a project that keeps the rules configures, every other stops
# with the message expected.
#   cmake -D KX_SOURCE_DIR=<repository> -D KX_WORK_DIR=<folder> -P LayerCheckCases.cmake

# A project of the shape of the program: kx_core (core/), kx_app (app/, linking
# kx_core), kx_core_forms (core/forms/, linking kx_core and Qt Widgets), the
# command line kx_cli (linking kx_app) and a window test kx_forms_test (linking
# kx_core_forms and Qt Widgets). <core_include> is an include line of core/Core.h;
# <extra> is added before the check.
function(write_project name core_include extra)
  set(dir ${KX_WORK_DIR}/${name}/src)
  file(REMOVE_RECURSE ${KX_WORK_DIR}/${name})
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(LayerCase C)\n"
    "include(${KX_SOURCE_DIR}/cmake/KestrixChecks.cmake)\n"
    "add_library(Qt6::Widgets INTERFACE IMPORTED)\n"
    "add_subdirectory(core)\n"
    "add_subdirectory(core/forms)\n"
    "add_subdirectory(app)\n"
    "add_executable(kx_cli main.c)\n"
    "target_link_libraries(kx_cli PRIVATE \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_app>\")\n"
    "add_executable(kx_forms_test main.c)\n"
    "target_link_libraries(kx_forms_test PRIVATE kx_core_forms Qt6::Widgets)\n"
    "${extra}\n"
    "kx_check_layers()\n")
  file(WRITE ${dir}/main.c "int main(void) { return 0; }\n")
  file(WRITE ${dir}/core/CMakeLists.txt "add_library(kx_core STATIC core.c)\n")
  file(WRITE ${dir}/core/core.c "int kx_core;\n")
  file(WRITE ${dir}/core/Core.h "#pragma once\n${core_include}\n")
  file(WRITE ${dir}/core/forms/CMakeLists.txt
    "add_library(kx_core_forms STATIC forms.c)\n"
    "target_link_libraries(kx_core_forms PUBLIC \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_core>\" Qt6::Widgets)\n")
  file(WRITE ${dir}/core/forms/forms.c "int kx_core_forms;\n")
  file(WRITE ${dir}/core/forms/Forms.h "#pragma once\n#include \"core/Core.h\"\n")
  file(WRITE ${dir}/app/CMakeLists.txt
    "add_library(kx_app STATIC app.c)\n"
    "target_link_libraries(kx_app PUBLIC \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_core>\")\n")
  file(WRITE ${dir}/app/app.c "int kx_app;\n")
  file(WRITE ${dir}/app/App.h "#pragma once\n#include \"core/Core.h\"\n")
endfunction()

# Configures the case's project; <expected> is the message the configuration
# must stop with, or "" when it must pass.
function(check_case name expected)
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

set(widgets_rule "only the \\*_forms libraries, and the executables and tests that link one of them, may link Qt Widgets")

write_project(layered "#include <stdio.h>" "")
check_case(layered "")

write_project(upward "#include \"app/App.h\"" "")
check_case(upward "core/Core.h includes from app/, but kx_core does not link kx_app")

write_project(widgets_in_core "" "target_link_libraries(kx_core PUBLIC Qt6::Widgets)")
check_case(widgets_in_core "kx_core \\(core/\\) links Qt6::Widgets, directly or through a library it links: ${widgets_rule}")

write_project(forms_in_app "" "target_link_libraries(kx_app PUBLIC kx_core_forms)")
check_case(forms_in_app "kx_app \\(app/\\) links Qt6::Widgets.*${widgets_rule}")

write_project(widgets_without_forms "" "target_link_libraries(kx_cli PRIVATE Qt6::Widgets)")
check_case(widgets_without_forms "kx_cli \\(\\./\\) links Qt6::Widgets.*${widgets_rule}")

# A format's windows (fmt/forms) that link the program's windows (ui/forms/main).
set(program_windows_extra
  "add_subdirectory(ui/forms/main)\nadd_subdirectory(fmt/forms)\n"
  "target_link_libraries(kx_fmt_forms PUBLIC \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_ui_main_forms>\")")
string(CONCAT program_windows_extra ${program_windows_extra})
write_project(format_on_program_windows "" "${program_windows_extra}")
foreach(pair "ui/forms/main;kx_ui_main_forms" "fmt/forms;kx_fmt_forms")
  list(GET pair 0 folder)
  list(GET pair 1 lib)
  set(dir ${KX_WORK_DIR}/format_on_program_windows/src/${folder})
  file(WRITE ${dir}/CMakeLists.txt
    "add_library(${lib} STATIC x.c)\n"
    "target_link_libraries(${lib} PUBLIC \"$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_core_forms>\")\n")
  file(WRITE ${dir}/x.c "int ${lib};\n")
endforeach()
check_case(format_on_program_windows
  "kx_fmt_forms \\(fmt/forms/\\) links kx_ui_main_forms \\(ui/forms/main/\\), a library of the program's windows")
