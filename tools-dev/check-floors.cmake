# Checks that the source folders stay in floors: each folder includes only
# from the folders below it, so that the lower ones build, read and test
# without the window. Run as
#     cmake -DTOP=<source tree> -P tools-dev/check-floors.cmake
# It prints every include that reaches up and fails when there is one.
#
# The floors, lowest first:
#   engine     pixels: surfaces, blending, resampling; nothing of ours
#   decoder    what parses image files, run in a process of its own
#   document   the project, its layers, files and undo stack
#   filters    the filters and their registry
#   commands   the undoable operations on a project
#   tools      the tools of the tool bar
#   items      the QML items: the canvas, panels, dialog views
#   app        the window and the program
#
# Two pairs are designed to reach up, and only to base classes: a project
# owns its undo stack of commands, and an adjustment layer owns its filter.
cmake_minimum_required(VERSION 3.25)
set(floors engine decoder document filters commands tools items app)
set(allowed_document Command.h UndoStack.h Filter.h FilterRegistry.h)

if(NOT TOP)
  get_filename_component(TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# Which floor declares each header; the include paths name headers by file
# name alone, so a name has one home.
set(level 0)
foreach(floor ${floors})
  file(GLOB headers RELATIVE "${TOP}/${floor}" "${TOP}/${floor}/*.h")
  foreach(header ${headers})
    if(DEFINED home_${header})
      message(SEND_ERROR "${header} is declared in both ${home_${header}}/ and ${floor}/")
    endif()
    set(home_${header} ${floor})
    set(level_${header} ${level})
  endforeach()
  set(level_of_${floor} ${level})
  math(EXPR level "${level} + 1")
endforeach()

set(upward 0)
foreach(floor ${floors})
  file(GLOB sources RELATIVE "${TOP}" "${TOP}/${floor}/*.h" "${TOP}/${floor}/*.cpp")
  list(SORT sources)
  foreach(source ${sources})
    file(STRINGS "${TOP}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      get_filename_component(name "${included}" NAME)
      if(NOT DEFINED level_${name})
        continue()
      endif()
      if(level_${name} LESS_EQUAL level_of_${floor})
        continue()
      endif()
      if(DEFINED allowed_${floor} AND name IN_LIST allowed_${floor})
        continue()
      endif()
      message("${source} includes ${home_${name}}/${name}, a floor above ${floor}/")
      math(EXPR upward "${upward} + 1")
    endforeach()
  endforeach()
endforeach()

if(upward GREATER 0)
  message(FATAL_ERROR "${upward} includes reach up a floor (order, lowest first: ${floors})")
endif()
message("The floors hold (lowest first: ${floors}).")
