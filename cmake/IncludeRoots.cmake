# Each target's include root holds its own folder alone, under the folder's
# path from the repository root: headers are included as "kit/core/Clap.h",
# and a folder whose library a target does not link is not found.
#   kit_include_root(<target> [FOLDERS <folder>...])
# A library exports its root; a program keeps it (and those of the further
# test folders it takes headers from) to itself.
function(kit_include_root target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS")
  if(NOT arg_FOLDERS)
    file(RELATIVE_PATH arg_FOLDERS ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    set(scope PRIVATE)
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  # One root per folder, whoever takes it: a folder and one inside it stay apart.
  foreach(folder IN LISTS arg_FOLDERS)
    string(REPLACE "/" "+" name ${folder})
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    if(NOT IS_SYMLINK ${root}/${folder})
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
