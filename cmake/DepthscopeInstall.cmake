# What `cmake --install` puts under the prefix (layout in DepthscopeInstallLayout.cmake):
#   bin/                        the viewer and depthscope-register-core
#   lib/<arch>/depthscope/      the dispatching core, vcam and the back ends' libraries, with
#                               backends/ beside the dispatcher as it expects (links, as in
#                               the build tree; made by depthscope_add_back_end)
#   lib/<arch>/                 the shared libraries of the capture library (static ones
#                               without DEPTHSCOPE_SHARED_LIBRARIES)
#   include/depthscope/         their public headers, in the tree's layout, included as
#                               <depthscope/pipeline/util_pipeline_raw.h>
#   lib/<arch>/cmake/depthscope the CMake package: depthscope::depthscope (all of the capture
#                               library), and its parts ::capture, ::pipeline, ::runtime
#   /etc/depthscope/            the machine-wide configuration store, for the prefix /usr only
# Nothing holds an absolute path: the prefix may be moved after installing.
include(CMakePackageConfigHelpers)

# They find the capture library's shared libraries relative to themselves.
set_target_properties(depthscope depthscope-register-core PROPERTIES
  INSTALL_RPATH "$ORIGIN/${DEPTHSCOPE_LIBDIR_FROM_BINDIR}")
install(TARGETS depthscope depthscope-register-core RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The core libraries are loaded by path, never linked: no SONAME, nothing to register. Each back
# end installs itself and its ranked link (DepthscopeBackEnd.cmake).
install(TARGETS depthscope_dispatch LIBRARY DESTINATION ${DEPTHSCOPE_INSTALL_CORE_DIR})

# The capture library: what a program links, and what those link in turn (recordings are played
# by the installed back ends, through the dispatching core). Each library is made with
# depthscope_public_library (DepthscopeTargets.cmake): shared, with a SONAME.
set(DEPTHSCOPE_EXPORTED_LIBRARIES
  depthscope_runtime_abi:runtime_abi
  depthscope_runtime:runtime
  depthscope_rgbd_files:rgbd_files
  depthscope_capture:capture
  depthscope_pipeline:pipeline
  # Linked by the camera library alone; their headers stay in the tree.
  depthscope_composite_pipeline:composite_pipeline
  depthscope_frame_source:frame_source
  depthscope_camera:camera)
foreach(entry ${DEPTHSCOPE_EXPORTED_LIBRARIES})
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 exportName)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName})
  # The shared library runs the viewer (its package's); its link name is for building.
  install(TARGETS ${target} EXPORT depthscopeTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT viewer NAMELINK_COMPONENT dev)
  list(APPEND exportedTargets ${target})
endforeach()
# What a program links without knowing the parts: every library above, so that a library added
# to the list reaches it too.
add_library(depthscope_umbrella INTERFACE)
target_link_libraries(depthscope_umbrella INTERFACE ${exportedTargets})
set_target_properties(depthscope_umbrella PROPERTIES EXPORT_NAME depthscope)
install(TARGETS depthscope_umbrella EXPORT depthscopeTargets)
add_library(depthscope::depthscope ALIAS depthscope_umbrella)

# Public headers, installed under include/depthscope/ in the tree's layout. Each includes the
# others as "depthscope/FOLDER/NAME.h" (found in the tree through depthscope_public_folder), never
# as "FOLDER/NAME.h": a program's own folders of those names must not shadow them.
# The runtime's interfaces, the bootstrap and its store, the capture front end
# (with the recorder it records into), the stage chain and the raw pipeline; with every header
# they include. The composite pipeline and its analysis stages (pipeline/util_pipeline.h) stay
# in the tree, as does the frame source over them (pipeline/CMakeLists.txt).
set(DEPTHSCOPE_PUBLIC_HEADERS
  runtime/cam_interfaces.h
  runtime/cam_labels.h
  runtime/camera_controls.h
  runtime/cam_records.h
  runtime/cam_status.h
  runtime/capture_time.h
  runtime/runtime_ref.h
  runtime/config_store.h
  runtime/session_bootstrap.h
  runtime/bootstrap_diagnosis.h
  runtime/utf.h
  capture/capture_requests.h
  capture/device_controls.h
  capture/trace_scope.h
  capture/util_capture.h
  capture/util_capture_file.h
  capture/recording/frame_recorder.h
  capture/recording/line_file.h
  capture/recording/recording_folder.h
  capture/recording/recording_queue.h
  rgbd_files/frame_list.h
  rgbd_files/rgbd_folder.h
  pipeline/util_pipeline_raw.h
  pipeline/util_pipeline_stackable.h
  camera/camera.h
  camera/camera_error.h
  camera/camera_control.h
  camera/colour_view.h
  camera/depth_unit.h
  camera/depth_view.h
  camera/frame.h
  camera/frame_sequence.h
  camera/frame_size.h
  camera/pixel_layout.h
  camera/recording.h)
foreach(header ${DEPTHSCOPE_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${DEPTHSCOPE_INSTALL_INCLUDE_DIR}/${folder} COMPONENT dev)
endforeach()

install(EXPORT depthscopeTargets NAMESPACE depthscope:: DESTINATION ${DEPTHSCOPE_INSTALL_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/depthscopeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/depthscopeConfig.cmake
  INSTALL_DESTINATION ${DEPTHSCOPE_INSTALL_CMAKE_DIR}
  PATH_VARS DEPTHSCOPE_INSTALL_CORE_DIR)
# 0.x: a new minor version may change the interfaces.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/depthscopeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/depthscopeConfig.cmake
              ${PROJECT_BINARY_DIR}/depthscopeConfigVersion.cmake
        DESTINATION ${DEPTHSCOPE_INSTALL_CMAKE_DIR} COMPONENT dev)

# The machine-wide store (runtime/config_store.h reads /etc/depthscope/registry.reg) names the
# installed dispatching core by its absolute path, which holds only for the system prefix that
# the package uses. Written there only, and never over a store already in place (one edited on
# this machine); other prefixes register with depthscope-register-core or DEPTHSCOPE_REGISTRY.
set(DEPTHSCOPE_SYSTEM_PREFIX /usr)
set(DEPTHSCOPE_SYSTEM_CORE
    ${DEPTHSCOPE_SYSTEM_PREFIX}/${DEPTHSCOPE_INSTALL_CORE_DIR}/libdepthscope_dispatch.so)
configure_file(${PROJECT_SOURCE_DIR}/packaging/registry.reg.in
               ${PROJECT_BINARY_DIR}/packaging/registry.reg @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${DEPTHSCOPE_SYSTEM_PREFIX}\")
    if(EXISTS \"\$ENV{DESTDIR}/etc/depthscope/registry.reg\")
      message(STATUS \"Kept: \$ENV{DESTDIR}/etc/depthscope/registry.reg\")
    else()
      # DESTDIR (a package's staging folder) is prefixed by file(INSTALL) itself.
      file(INSTALL \"${PROJECT_BINARY_DIR}/packaging/registry.reg\" DESTINATION /etc/depthscope)
    endif()
  endif()")
