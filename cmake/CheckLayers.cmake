# cmake -DROOT=<source tree> -DLAYERS=<file> -P CheckLayers.cmake
# Each line of LAYERS is "folder=allowed,allowed,...=linked,linked,...": the
# library's folder, the folders it may include from (its own and those of
# every library it links, however indirectly) and the folders of the
# libraries it names itself (the last part may be left out). Every #include
# "engine/...", "game/...", "platform/..." or "host/..." in the folder's
# sources must name an allowed folder, and every library the folder names
# must be included from somewhere in it; anything else ends the build with
# the file, the line and the rule.
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "CheckLayers.cmake needs -DROOT and -DLAYERS")
endif()
file(STRINGS ${LAYERS} layers)
set(problems 0)
foreach(layer IN LISTS layers)
  string(REPLACE "=" ";" parts "${layer}")
  list(LENGTH parts part_count)
  list(GET parts 0 folder)
  set(allowed "")
  set(linked "")
  if(part_count GREATER 1)
    list(GET parts 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
  endif()
  if(part_count GREATER 2)
    list(GET parts 2 linked)
    string(REPLACE "," ";" linked "${linked}")
  endif()
  set(reached "")
  file(GLOB sources ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"(engine|game|platform|host)/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"((engine|game)/[^/\"]+|platform|host)/" _ "${line}")
      set(target "${CMAKE_MATCH_1}")
      list(APPEND reached "${target}")
      if(target AND NOT target IN_LIST allowed)
        file(RELATIVE_PATH shown ${ROOT} ${source})
        string(STRIP "${line}" line)
        message(SEND_ERROR "${shown}: ${line}: ${folder} may include only from ${allowed} (the folders of the libraries it links)")
        math(EXPR problems "${problems} + 1")
      endif()
    endforeach()
  endforeach()
  # A library linked for nothing the folder includes only hides what the
  # folder really depends on (what it uses through another comes with that one).
  foreach(link IN LISTS linked)
    if(NOT link IN_LIST reached)
      message(SEND_ERROR "${folder} links the library of ${link} but includes nothing from it: link only what the folder includes")
      math(EXPR problems "${problems} + 1")
    endif()
  endforeach()
endforeach()
if(problems GREATER 0)
  message(FATAL_ERROR "${problems} include(s) and link(s) do not match the layers the folders link")
endif()
