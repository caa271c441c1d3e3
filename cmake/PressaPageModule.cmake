# The pages' library: the static libraries only the pages use, linked into a module that the
# program loads. The libraries the program itself links (the kit, the controls, the services)
# stay in the program only, which exports to the module what it uses from them: two copies
# would mean two of every singleton.

# The static libraries `target` links, directly or through others, as target names (out_static),
# and the other items on its link line (out_other: imported targets, files, flags).
function(pressa_link_closure target out_static out_other)
  set(pending ${target})
  set(seen)
  set(static)
  set(other)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      if(imported)
        list(APPEND other ${item})
        continue()
      endif()
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND static ${item})
      endif()
      get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND pending ${deps})
      endif()
    else()
      list(APPEND other ${item})
    endif()
  endwhile()
  list(REMOVE_ITEM static ${target})
  set(${out_static} ${static} PARENT_SCOPE)
  set(${out_other} ${other} PARENT_SCOPE)
endfunction()

# pressa_page_module(module OUTPUT_NAME file_name PAGES pages_library HOST host_library SOURCES entry...)
# Builds `module` from the entry sources and the static libraries of `pages_library` that
# `host_library` does not link, and the interface target `<module>_host` that a program loading
# the module links besides `host_library`: it keeps in the program what the module uses and
# exports it.
function(pressa_page_module name)
  cmake_parse_arguments(ARG "" "PAGES;HOST;OUTPUT_NAME" "SOURCES" ${ARGN})
  pressa_link_closure(${ARG_HOST} host_static host_other)
  list(APPEND host_static ${ARG_HOST})
  pressa_link_closure(${ARG_PAGES} pages_static pages_other)
  list(APPEND pages_static ${ARG_PAGES})
  list(REMOVE_ITEM pages_static ${host_static})
  list(REMOVE_DUPLICATES pages_other)
  list(FILTER pages_other EXCLUDE REGEX "^pressa_")
  # The host's own libraries are loaded with the program already.
  if(host_other)
    list(REMOVE_ITEM pages_other ${host_other})
  endif()

  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app)
  # Compiled as the pages are, linked without the host's libraries.
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${name} APPEND PROPERTY ${property} "$<TARGET_PROPERTY:${ARG_PAGES},INTERFACE_${property}>")
  endforeach()
  target_link_libraries(${name} PRIVATE pressa_warnings)
  # The archives by file: naming their targets would bring the host's libraries along.
  set(archives)
  foreach(lib IN LISTS pages_static)
    list(APPEND archives "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_libraries(${name} PRIVATE -Wl,--start-group ${archives} -Wl,--end-group ${pages_other})
  add_dependencies(${name} ${pages_static})

  # What the program keeps and exports for the module, written from the module as built: the
  # dynamic list names every symbol of the module (the program exports those it defines), the
  # linker script keeps the members of the host's archives that define what the module lacks.
  set(host_archives)
  foreach(lib IN LISTS host_static)
    list(APPEND host_archives "$<TARGET_FILE:${lib}>")
  endforeach()
  set(dynlist ${CMAKE_CURRENT_BINARY_DIR}/${name}_host.dynlist)
  set(keep ${CMAKE_CURRENT_BINARY_DIR}/${name}_host.ld)
  add_custom_command(OUTPUT ${dynlist} ${keep}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/pressa_module_exports.sh ${CMAKE_NM} $<TARGET_FILE:${name}> ${dynlist} ${keep}
            ${host_archives}
    DEPENDS ${name} $<TARGET_FILE:${name}> ${host_static} ${PROJECT_SOURCE_DIR}/cmake/pressa_module_exports.sh
    VERBATIM)
  add_custom_target(${name}_exports DEPENDS ${dynlist} ${keep})

  add_library(${name}_host INTERFACE)
  target_link_libraries(${name}_host INTERFACE ${ARG_HOST})
  target_link_options(${name}_host INTERFACE "LINKER:--dynamic-list=${dynlist}" "${keep}")
  set_property(TARGET ${name}_host APPEND PROPERTY INTERFACE_LINK_DEPENDS ${dynlist} ${keep})
  add_dependencies(${name}_host ${name}_exports)
  set(${name}_LIBRARIES ${pages_other} PARENT_SCOPE)
endfunction()
