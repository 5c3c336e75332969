# A camera back end: a core library the dispatcher loads from its back-end folder
# (dispatch/back_end_loader.h). Each back end's folder adds itself with one call, and the
# top-level list of back ends adds the folder; nothing else names it.
#
# depthscope_add_back_end(<name> RANK <nn> SOURCES ... [DEPENDS ...] [OUTPUT_NAME <file name>]
#                         [NEEDS <optional library>...])
#
# Makes the target depthscope_<name>: the shared library lib<OUTPUT_NAME>.so (default
# depthscope_<name>; only vcam gives another, libvcam.so, the name configuration stores know:
# docs/architecture.md, "Names") over the provider kit, linked statically, with DEPENDS linked
# privately.
# It exports only what <folder>/exports.map names and finds what it needs beside itself.
# Then its ranked link <nn>-<name>.so in the dispatcher's back-end folder of the build tree,
# the same link beside the installed dispatcher, and its tests folder tests/<name>/ if there
# is one (tests/CMakeLists.txt adds those). The rank, a two-digit number, orders the back ends:
# real cameras first, the virtual camera last. The ranked names of the back ends built are in
# the global property DEPTHSCOPE_RANKED_BACK_ENDS, in the order they were added.
#
# NEEDS names optional libraries (DepthscopeOptional.cmake): without one of them nothing is
# built, and the tests folder is added all the same, to build what does not need the back end
# (it asks `if(TARGET depthscope_<name>)`).
#
# A folder that sets DEPTHSCOPE_BACK_END_FOLDER before adding a back end lays its link there
# instead, and installs nothing: a test's back end, which no other dispatcher should see.

# The build tree's dispatcher and its back ends (dispatch/CMakeLists.txt).
set(DEPTHSCOPE_DISPATCH_BACKENDS ${PROJECT_BINARY_DIR}/dispatch/backends)

# depthscope_core_library(<target> <exports.map>): what every core library is (back ends and the
# dispatcher): hidden symbols but those the version script names, dependencies found beside
# itself (and the capture library's shared libraries in the folder above), nothing left undefined.
function(depthscope_core_library target exports)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/${DEPTHSCOPE_LIBDIR_FROM_CORE_DIR}"
    LINK_DEPENDS ${exports})
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${exports}"
    "LINKER:--enable-new-dtags"
    "LINKER:--no-undefined")
endfunction()

function(depthscope_add_back_end name)
  cmake_parse_arguments(ARG "" "RANK;OUTPUT_NAME" "SOURCES;DEPENDS;NEEDS" ${ARGN})
  if(NOT ARG_RANK MATCHES "^[0-9][0-9]$")
    message(FATAL_ERROR "depthscope_add_back_end(${name}): RANK must be two digits")
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME depthscope_${name})
  endif()
  set(target depthscope_${name})
  if(NOT DEFINED DEPTHSCOPE_BACK_END_FOLDER AND EXISTS ${PROJECT_SOURCE_DIR}/tests/${name}/CMakeLists.txt)
    set_property(GLOBAL APPEND PROPERTY DEPTHSCOPE_BACK_END_TESTS ${name})
  endif()
  foreach(library IN LISTS ARG_NEEDS)
    if(NOT DEPTHSCOPE_WITH_${library})
      return()
    endif()
  endforeach()
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)

  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE depthscope_provider_kit ${ARG_DEPENDS} Threads::Threads)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  depthscope_public_folder(${target})
  depthscope_core_library(${target} ${exports})

  # A link, not a copy, so that a process linking the library directly (libvcam.so) sees the
  # same library as the dispatcher (and its object count).
  set(rankedName ${ARG_RANK}-${name}.so)
  if(DEFINED DEPTHSCOPE_BACK_END_FOLDER)
    set(folder ${DEPTHSCOPE_BACK_END_FOLDER})
  else()
    set(folder ${DEPTHSCOPE_DISPATCH_BACKENDS})
    set_property(GLOBAL APPEND PROPERTY DEPTHSCOPE_BACK_ENDS ${target})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${folder}/${rankedName}
    VERBATIM)
  if(DEFINED DEPTHSCOPE_BACK_END_FOLDER)
    return()
  endif()

  # Loaded by path, never linked: no SONAME, nothing to register. The installed link is
  # relative, so that it moves with the prefix.
  install(TARGETS ${target} LIBRARY DESTINATION ${DEPTHSCOPE_INSTALL_CORE_DIR})
  set(link ${PROJECT_BINARY_DIR}/install_backends/${rankedName})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install_backends)
  file(CREATE_LINK ../lib${ARG_OUTPUT_NAME}.so ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${DEPTHSCOPE_INSTALL_BACKENDS_DIR})
  set_property(GLOBAL APPEND PROPERTY DEPTHSCOPE_RANKED_BACK_ENDS ${rankedName})
endfunction()
