# The layer check: cmake -DQV_LAYERS=<table> -DQV_SOURCES=<src folder> -P QuaverlyLayerCheck.cmake
# Reads every header and source below QV_SOURCES and fails, naming each offending line, when a
# file includes a header of a library that its own library does not use (see QuaverlyLayers.cmake).
# Includes without a folder part (generated ui_NAME.h, system headers) are not the program's
# layers and are passed over.
cmake_minimum_required(VERSION 3.25)
get_filename_component(QV_SOURCES ${QV_SOURCES} ABSOLUTE)
include(${QV_LAYERS})

include(${CMAKE_CURRENT_LIST_DIR}/QuaverlyLibraryOf.cmake)

file(GLOB_RECURSE files RELATIVE ${QV_SOURCES} ${QV_SOURCES}/*.h ${QV_SOURCES}/*.cpp)
set(problems 0)
foreach(file ${files})
  get_filename_component(dir ${file} DIRECTORY)
  qv_library_of("${dir}" "${QV_LAYER_FOLDERS}" own)
  if("${own}" STREQUAL "")
    continue()
  endif()
  file(STRINGS ${QV_SOURCES}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(header_dir ${header} DIRECTORY)
    qv_library_of("${header_dir}" "${QV_LAYER_FOLDERS}" used)
    if("${used}" STREQUAL "" OR "${used}" STREQUAL "${own}" OR "${used}" IN_LIST QV_USES_${own})
      continue()
    endif()
    message("${file} includes ${header}: ${own} does not use ${used}")
    math(EXPR problems "${problems} + 1")
  endforeach()
endforeach()
if(problems GREATER 0)
  message(FATAL_ERROR "${problems} includes reach into libraries their own does not use: move the "
    "code to the layer it belongs to, or declare the use in the folder's CMakeLists.txt if it is real.")
endif()
list(LENGTH files count)
message("${count} files, every include within its library's uses")
