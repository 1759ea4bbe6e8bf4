# qv_library(NAME DIR [RECURSIVE] [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source folder. Sources are found by glob, so adding a file to a folder
# needs no edit here; CONFIGURE_DEPENDS re-globs on the next build. RECURSIVE takes in the
# sub-folders too, except those that are libraries of their own (they have a CMakeLists.txt).
#
# DEPS are what the folder's code uses, the program's libraries and the outside ones alike, and
# only those: they make the program's real dependency graph, which the layer check holds the
# sources' #include lines to (cmake/QuaverlyLayers.cmake). PRIVATE_DEPS are outside libraries
# that only the folder's own sources use; whoever uses the folder does not compile against them.
function(qv_library name dir)
  cmake_parse_arguments(QV "RECURSIVE" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(patterns ${dir}/*.cpp ${dir}/*.h)
  if(QV_RECURSIVE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    file(GLOB_RECURSE own_lists RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
    foreach(list ${own_lists})
      get_filename_component(sub ${list} DIRECTORY)
      list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  # Compiled a few files at a time as one unit, so Qt's headers are read once per batch rather
  # than once per file: on two cores that halves the libraries' compile time.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${QV_DEPS})
  if(QV_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${QV_PRIVATE_DEPS})
  endif()
  # The folder (below src/) each library is made from: the tests find the library a test folder
  # links by it, and the layer check the library an #include line reaches into.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${dir})
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARY_FOLDERS "${folder}=${name}")
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARIES ${name})
endfunction()
