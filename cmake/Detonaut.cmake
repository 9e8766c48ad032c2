# detonaut_library(name folder deps...): a static library of every .cpp in the
# folder; nothing is made while the folder has no sources yet.
set(DETONAUT_ALL_LIBRARIES "" CACHE INTERNAL "")
function(detonaut_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(deps "")
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps})
  # The folders this library's sources may include from: its own and those of
  # every library it links, however indirectly; and the folders of the
  # libraries it names, which it must include from (the layer check below).
  set(folders ${folder})
  set(linked "")
  foreach(dep IN LISTS deps)
    get_property(dep_folders GLOBAL PROPERTY DETONAUT_FOLDERS_${dep})
    list(APPEND folders ${dep_folders})
    get_property(dep_folder GLOBAL PROPERTY DETONAUT_FOLDER_${dep})
    list(APPEND linked ${dep_folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(GLOBAL PROPERTY DETONAUT_FOLDERS_${name} ${folders})
  set_property(GLOBAL PROPERTY DETONAUT_FOLDER_${name} ${folder})
  string(REPLACE ";" "," folders_text "${folders}")
  string(REPLACE ";" "," linked_text "${linked}")
  set_property(GLOBAL APPEND PROPERTY DETONAUT_LAYERS "${folder}=${folders_text}=${linked_text}")
  # Newest first, so a link line lists users before what they use.
  set(DETONAUT_ALL_LIBRARIES ${name} ${DETONAUT_ALL_LIBRARIES} CACHE INTERNAL "")
endfunction()

# detonaut_layer_check(): a step of every build that fails when a library's
# folder includes a header from a folder its library does not link (a layer
# above it, or one beside it it does not use), or names a library it includes
# nothing from. The rule comes from the libraries' own dependency lists above,
# so it cannot drift from the links.
function(detonaut_layer_check)
  get_property(layers GLOBAL PROPERTY DETONAUT_LAYERS)
  set(lines "")
  set(sources "")
  foreach(layer IN LISTS layers)
    string(APPEND lines "${layer}\n")
    string(REGEX REPLACE "=.*" "" folder "${layer}")
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${folder_sources})
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/layers.txt)
  file(WRITE ${list_file} "${lines}")
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DLAYERS=${list_file} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that each folder includes only from the layers it links" VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()
