# Each library of the tree shows its users its own headers and nothing else: the headers it names
# get links in a folder of the library's own in the build tree, and that folder, not the source
# tree's root, is the library's public include folder. A file sees only the headers of the
# libraries that its own library links, so an #include across a layer that its library does not
# use fails to compile. The links keep the paths as they are in the sources
# ("platform/files.h", "tabsnap/text/characters.h").
set(TABSNAP_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH TABSNAP_SOURCE_ROOT)

# layer_headers(TARGET HEADER...): HEADER paths are relative to the source root and may be
# globs ("tabsnap/text/*.h"); a glob is looked at again at each build.
function(layer_headers target)
  set(folder ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${folder})
  foreach(pattern IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${TABSNAP_SOURCE_ROOT} ${TABSNAP_SOURCE_ROOT}/${pattern})
    if(NOT headers)
      message(FATAL_ERROR "layer_headers(${target}): no header is ${pattern}")
    endif()
    foreach(header IN LISTS headers)
      cmake_path(GET header PARENT_PATH parent)
      file(MAKE_DIRECTORY ${folder}/${parent})
      file(CREATE_LINK ${TABSNAP_SOURCE_ROOT}/${header} ${folder}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
