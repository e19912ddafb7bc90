# Helpers that fill the include tree (TAVRELIN_INCLUDE_TREE) with links into
# src/. Links rather than copies: an edited header is seen without a new
# configure, and the compiler's messages lead to the real file's contents.

# The whole folder of the current CMakeLists.txt, as <name> in the tree.
function(tavrelin_expose_folder name)
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${TAVRELIN_INCLUDE_TREE}/${name}" SYMBOLIC)
endfunction()

# Only the given headers of the current folder, under <folder> in the tree.
function(tavrelin_expose_headers folder)
  file(MAKE_DIRECTORY "${TAVRELIN_INCLUDE_TREE}/${folder}")
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${TAVRELIN_INCLUDE_TREE}/${folder}/${header}" SYMBOLIC)
  endforeach()
endfunction()
