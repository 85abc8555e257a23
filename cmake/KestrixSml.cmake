include_guard(GLOBAL)
# SpreadsheetML element classes: generated at build time from the project's own tables
# (tools/sml_elements.txt, tools/sml_enums.txt) by tools/gen_sml.py, which runs on
# Debian's python3 with the standard library only.
#
# kx_sml_generate(<target>)  adds the generated classes to the library <target>
# kx_sml_test_cases(<target>) adds the generated fillers and comparers to a test target
find_program(KX_PYTHON3 NAMES python3 HINTS /usr/bin NO_DEFAULT_PATH)
if(NOT KX_PYTHON3)
  find_program(KX_PYTHON3 NAMES python3 REQUIRED)
endif()

set(KX_SML_GEN_DIR ${CMAKE_BINARY_DIR}/generated CACHE INTERNAL "generated sources")
set(KX_SML_TABLES
  ${PROJECT_SOURCE_DIR}/tools/gen_sml.py
  ${PROJECT_SOURCE_DIR}/tools/sml_enums.txt
  ${PROJECT_SOURCE_DIR}/tools/sml_elements.txt)
set(KX_SML_OUTPUTS
  ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.h
  ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.cpp
  ${KX_SML_GEN_DIR}/ooxml/SmlClassCasesGen.cpp)

add_custom_command(
  OUTPUT ${KX_SML_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_SML_GEN_DIR}/ooxml
  COMMAND ${KX_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/gen_sml.py
          ${PROJECT_SOURCE_DIR}/tools/sml_enums.txt
          ${PROJECT_SOURCE_DIR}/tools/sml_elements.txt
          ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.h
          ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.cpp
          ooxml/oxParserXLSXClasses.h
          ${KX_SML_GEN_DIR}/ooxml/SmlClassCasesGen.cpp
  DEPENDS ${KX_SML_TABLES}
  COMMENT "Generating the SpreadsheetML element classes"
  VERBATIM)
# The package's own parts: content types, relationships and application properties,
# each a unit of its own from its table.
set(KX_SML_UNITS opc_content_types:oxParseContentType opc_relationships:oxParseOPC
                 app_properties:oxParseDocPropsApp)
set(KX_SML_UNIT_OUTPUTS)
foreach(pair ${KX_SML_UNITS})
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 table)
  list(GET parts 1 unit)
  set(outputs ${KX_SML_GEN_DIR}/ooxml/${unit}.h ${KX_SML_GEN_DIR}/ooxml/${unit}.cpp)
  list(APPEND KX_SML_UNIT_OUTPUTS ${outputs})
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_SML_GEN_DIR}/ooxml
    COMMAND ${KX_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/gen_sml.py --unit
            ${PROJECT_SOURCE_DIR}/tools/${table}.txt ${outputs} ooxml/${unit}.h
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_sml.py ${PROJECT_SOURCE_DIR}/tools/${table}.txt
    COMMENT "Generating ${unit} from tools/${table}.txt"
    VERBATIM)
endforeach()
add_custom_target(kx_sml_generated DEPENDS ${KX_SML_OUTPUTS} ${KX_SML_UNIT_OUTPUTS})

function(kx_sml_generate target)
  target_sources(${target} PRIVATE
    ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.h
    ${KX_SML_GEN_DIR}/ooxml/oxParserXLSXClasses.cpp
    ${KX_SML_UNIT_OUTPUTS})
  target_include_directories(${target} PUBLIC ${KX_SML_GEN_DIR})
  add_dependencies(${target} kx_sml_generated)
endfunction()

function(kx_sml_test_cases target)
  target_sources(${target} PRIVATE ${KX_SML_GEN_DIR}/ooxml/SmlClassCasesGen.cpp)
  add_dependencies(${target} kx_sml_generated)
endfunction()

# The copies between the element classes and the workbook model (tools/sml_model.txt),
# generated for both directions into the Excel library.
set(KX_SML_MODEL_OUTPUTS
  ${KX_SML_GEN_DIR}/excel/XLSModelCopies.h
  ${KX_SML_GEN_DIR}/excel/XLSModelCopies.cpp)
add_custom_command(
  OUTPUT ${KX_SML_MODEL_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_SML_GEN_DIR}/excel
  COMMAND ${KX_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/gen_sml_model.py
          ${PROJECT_SOURCE_DIR}/tools/sml_enums.txt
          ${PROJECT_SOURCE_DIR}/tools/sml_elements.txt
          ${PROJECT_SOURCE_DIR}/tools/sml_model.txt
          ${KX_SML_GEN_DIR}/excel/XLSModelCopies.h
          ${KX_SML_GEN_DIR}/excel/XLSModelCopies.cpp
          excel/XLSModelCopies.h
  DEPENDS ${KX_SML_TABLES} ${PROJECT_SOURCE_DIR}/tools/gen_sml_model.py ${PROJECT_SOURCE_DIR}/tools/sml_model.txt
  COMMENT "Generating the copies between the SpreadsheetML elements and the workbook model"
  VERBATIM)
add_custom_target(kx_sml_model_generated DEPENDS ${KX_SML_MODEL_OUTPUTS})

function(kx_sml_model_generate target)
  set(outputs ${KX_SML_GEN_DIR}/excel/XLSModelCopies.h ${KX_SML_GEN_DIR}/excel/XLSModelCopies.cpp)
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${outputs})
  add_dependencies(${target} kx_sml_model_generated kx_sml_generated)
endfunction()
