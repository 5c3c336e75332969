# Layers the build keeps (docs/architecture.md, "Layers", says which folder may include which).
# Includes name the folder ("runtime/cam_interfaces.h"), but no library sees the whole source
# tree: each exports an include folder of the build tree holding one link, named after its own
# source folder, to that folder. A header of a folder is then found only by targets that link a
# library of that folder, and an include that climbs a layer fails to compile. Tests and
# benchmarks keep the whole tree (depthscope_add_test).
#
# The installed headers are included as <depthscope/FOLDER/...> (DepthscopeInstall.cmake), and
# include each other so. The same include folder holds a second link, depthscope/<folder>, to
# the same source folder: those includes resolve in the tree too, within the same layers, and
# the rest of the tree keeps its short includes.

# depthscope_public_folder(<target> [<folder>]): <target> and what links it see <folder>/
# (default: the folder of the calling CMakeLists.txt).
function(depthscope_public_folder target)
  if(ARGC GREATER 1)
    set(folder ${ARGV1})
  else()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(includeDir ${PROJECT_BINARY_DIR}/include/${folder})
  foreach(link ${folder} depthscope/${folder})
    if(NOT EXISTS ${includeDir}/${link})
      get_filename_component(parent ${includeDir}/${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${includeDir}/${link} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${includeDir}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${includeDir}>)
  endif()
endfunction()
