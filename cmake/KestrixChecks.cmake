# Rules of the layering, checked when the build is configured (kx_check_layers()
# after every folder has added its targets). A broken rule stops the configuration
# with a message that names the rule, the target and the file.
#
# Includes: a file of a library's folder includes from another library's folder
#   only when the library links that one (directly or through others), so no
#   include runs up a layer and the include graph follows the link graph.
# Leaf folders: a library may build a sub-folder of its folder as well
#   (KX_LEAF_FOLDERS on the target, e.g. database/dialects). Its files include
#   only from the libraries the library links, and it stands below nothing: its
#   classes are created only by their registered class names, so no file outside
#   it, its library's own folder included, includes from it.
# Program windows: the libraries of ui/forms and its folders are the program's
#   own windows (main window, query window, wizards, dialogs). No library outside
#   ui/ links one of them: the formats' and the scheduler's windows
#   (excel/forms, scheduler/forms) stand beside them on the page kit of
#   engine/forms and the registry of foundation/forms, never on them.
# Qt Widgets: only the *_forms libraries, the module made of their objects
#   (KX_FORMS_MODULE), and the executables and tests that link one of them, may
#   link Qt Widgets. Every other library of the program, all
#   that the command line links among them, stays free of it, so an unattended
#   run needs no display and never loads the window system.

# The targets defined in a folder and the folders below it.
function(_kx_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _kx_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# What a target links, directly or through other targets: target names and the
# names of plain libraries.
function(_kx_link_closure target out)
  set(todo ${target})
  set(seen)
  while(todo)
    list(POP_FRONT todo t)
    set(libs)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(found ${t} ${prop})
      if(found)
        list(APPEND libs ${found})
      endif()
    endforeach()
    foreach(lib ${libs})
      if(lib MATCHES "^::@")
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,]*,(.*)>$" "\\1" lib "${lib}")
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib STREQUAL "" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# True when the closure names Qt Widgets (the imported target or the library).
function(_kx_names_widgets closure out)
  set(found "")
  foreach(lib ${closure})
    if(lib MATCHES "^Qt[0-9]*::Widgets$" OR lib MATCHES "Qt[0-9]*Widgets")
      set(found ${lib})
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Qt Widgets reaches only the *_forms libraries and the executables that link one.
function(_kx_check_widgets targets)
  # Libraries first, so that the library that brings Qt Widgets in is named
  # rather than an executable that links it.
  set(libraries)
  set(executables)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      list(APPEND libraries ${t})
    elseif(type STREQUAL "EXECUTABLE")
      list(APPEND executables ${t})
    endif()
  endforeach()
  foreach(t ${libraries} ${executables})
    get_target_property(forms_module ${t} KX_FORMS_MODULE)
    if(t MATCHES "_forms$" OR forms_module)
      continue()
    endif()
    _kx_link_closure(${t} closure)
    _kx_names_widgets("${closure}" widgets)
    if(NOT widgets)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(rel STREQUAL "")
      set(rel ".")
    endif()
    if(type STREQUAL "EXECUTABLE")
      set(forms FALSE)
      foreach(lib ${closure})
        if(lib MATCHES "_forms$" AND TARGET ${lib})
          set(forms TRUE)
        endif()
      endforeach()
      if(forms)
        continue()
      endif()
    elseif(rel MATCHES "^(tests|bench)(/|$)")
      continue()  # support code of tests and benchmarks: their executables are checked
    endif()
    message(FATAL_ERROR
      "${t} (${rel}/) links ${widgets}, directly or through a library it links: only the "
      "*_forms libraries, and the executables and tests that link one of them, may link Qt "
      "Widgets; the other libraries, and all that the command line links, stay free of it.")
  endforeach()
endfunction()

# The libraries of the program: the kx_ static libraries outside tests/ and
# bench/, each owning its folder. Sets <out> to them, and in the caller's scope
# folder_<library> to its folder and owner_<folder> to its library.
macro(_kx_program_libraries targets out)
  set(${out})
  foreach(_t ${targets})
    get_target_property(_type ${_t} TYPE)
    if(_t MATCHES "^kx_" AND _type STREQUAL "STATIC_LIBRARY")
      get_target_property(_dir ${_t} SOURCE_DIR)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_dir})
      if(NOT _rel MATCHES "^(tests|bench)(/|$)")
        list(APPEND ${out} ${_t})
        set(owner_${_rel} ${_t})
        set(folder_${_t} ${_rel})
      endif()
    endif()
  endforeach()
endmacro()

# Every include from a library's folder reaches only the folders of the libraries it links.
function(_kx_check_includes targets)
  _kx_program_libraries("${targets}" libraries)
  foreach(t ${libraries})
    _kx_link_closure(${t} closure)
    file(GLOB files ${PROJECT_SOURCE_DIR}/${folder_${t}}/*.h ${PROJECT_SOURCE_DIR}/${folder_${t}}/*.cpp)
    foreach(f ${files})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"/]+\"")
      foreach(inc ${includes})
        string(REGEX REPLACE ".*\"([^\"]+)/[^\"/]+\".*" "\\1" inc_dir "${inc}")
        set(inc_owner ${owner_${inc_dir}})
        if(inc_owner AND NOT inc_owner STREQUAL t AND NOT inc_owner IN_LIST closure)
          file(RELATIVE_PATH rel_file ${PROJECT_SOURCE_DIR} ${f})
          message(FATAL_ERROR
            "${rel_file} includes from ${inc_dir}/, but ${t} does not link ${inc_owner}: "
            "a library includes only from the libraries it links, so no include runs up a layer.")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The leaf folders (KX_LEAF_FOLDERS) include up no layer, and nothing includes them.
function(_kx_check_leaf_folders targets)
  _kx_program_libraries("${targets}" libraries)
  set(folders)
  set(leaves)
  foreach(t ${libraries})
    list(APPEND folders ${folder_${t}})
    get_target_property(own ${t} KX_LEAF_FOLDERS)
    if(own)
      foreach(leaf ${own})
        list(APPEND leaves ${leaf})
        list(APPEND folders ${leaf})
        set(leaf_owner_${leaf} ${t})
      endforeach()
    endif()
  endforeach()
  if(NOT leaves)
    return()
  endif()
  foreach(folder ${folders})
    file(GLOB files ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    if(folder IN_LIST leaves)
      _kx_link_closure(${leaf_owner_${folder}} closure)
    endif()
    foreach(f ${files})
      file(RELATIVE_PATH rel_file ${PROJECT_SOURCE_DIR} ${f})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"/]+\"")
      foreach(inc ${includes})
        string(REGEX REPLACE ".*\"([^\"]+)/[^\"/]+\".*" "\\1" inc_dir "${inc}")
        if(inc_dir IN_LIST leaves AND NOT inc_dir STREQUAL folder)
          message(FATAL_ERROR
            "${rel_file} includes from ${inc_dir}/, a leaf folder whose classes are created only "
            "by their registered class names: no file outside ${inc_dir}/ includes from it.")
        endif()
        if(folder IN_LIST leaves)
          set(t ${leaf_owner_${folder}})
          set(inc_owner ${owner_${inc_dir}})
          if(inc_owner AND NOT inc_owner STREQUAL t AND NOT inc_owner IN_LIST closure)
            message(FATAL_ERROR
              "${rel_file} includes from ${inc_dir}/, but ${t} does not link ${inc_owner}: "
              "a library includes only from the libraries it links, so no include runs up a layer.")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# No library outside ui/ links a library of ui/forms or the folders below it.
function(_kx_check_program_windows targets)
  _kx_program_libraries("${targets}" libraries)
  foreach(t ${libraries})
    if(folder_${t} MATCHES "^ui(/|$)")
      continue()
    endif()
    _kx_link_closure(${t} closure)
    foreach(lib ${closure})
      if(lib IN_LIST libraries AND folder_${lib} MATCHES "^ui/forms(/|$)")
        message(FATAL_ERROR
          "${t} (${folder_${t}}/) links ${lib} (${folder_${lib}}/), a library of the program's windows: "
          "no library outside ui/ stands on them; the formats' and the scheduler's windows use the "
          "page kit of engine/forms and the registry of foundation/forms.")
      endif()
    endforeach()
  endforeach()
endfunction()

function(kx_check_layers)
  _kx_targets_below(${PROJECT_SOURCE_DIR} all)
  _kx_check_widgets("${all}")
  _kx_check_includes("${all}")
  _kx_check_leaf_folders("${all}")
  _kx_check_program_windows("${all}")
endfunction()
