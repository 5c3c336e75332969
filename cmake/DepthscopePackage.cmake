# `cpack -G DEB` in the build folder: one Debian package per install component
# (DepthscopeInstallLayout.cmake), each <package>_<version>_<arch>.deb installing under /usr
# what DepthscopeInstall.cmake lays out:
#   depthscope          (viewer) the viewer, the register tool, the dispatching core and its back
#                       ends, the capture library's shared libraries, the machine-wide store as a
#                       configuration file that dpkg keeps when it has been edited
#   libdepthscope-dev   (dev) headers, the libraries' link names and the CMake package
#   python3-depthscope  (python) the Python module, where it is built
# The shared libraries go with the viewer, which runs on them: the package installed wherever
# anything of depthscope runs, as a runtime library package would be. Their interfaces change
# with each 0.x minor version, so the others depend on this very version of it.
#
# Dependencies come from dpkg-shlibdeps over every binary in a package (the back ends name
# OpenNI2 and libfreenect). Folders whose install rules need more (a package loaded at run
# time, which shlibdeps cannot see) append it to the global property
# DEPTHSCOPE_DEB_DEPENDS_<component>.
set(DEPTHSCOPE_DEB_PACKAGES viewer:depthscope dev:libdepthscope-dev)
if(TARGET depthscope_python)
  list(APPEND DEPTHSCOPE_DEB_PACKAGES python:python3-depthscope)
endif()

# The Debian files: copyright and changelog in each package, compressed as Debian wants them,
# and the manual pages with the commands.
set(DEPTHSCOPE_COMPRESSED_DOCS
  "packaging/depthscope.1:viewer:${CMAKE_INSTALL_MANDIR}/man1/depthscope.1.gz"
  "packaging/depthscope-register-core.1:viewer:${CMAKE_INSTALL_MANDIR}/man1/depthscope-register-core.1.gz")
foreach(package ${DEPTHSCOPE_DEB_PACKAGES})
  string(REPLACE ":" ";" package "${package}")
  list(GET package 0 component)
  list(GET package 1 name)
  set(docDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${docDir} COMPONENT ${component})
  list(APPEND DEPTHSCOPE_COMPRESSED_DOCS "packaging/changelog:${component}:${docDir}/changelog.gz")
endforeach()
set(compressedFiles "")
foreach(doc ${DEPTHSCOPE_COMPRESSED_DOCS})
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 source)
  list(GET doc 1 component)
  list(GET doc 2 destination)
  get_filename_component(name ${destination} NAME)
  get_filename_component(folder ${destination} DIRECTORY)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/${name})
  if(NOT compressed IN_LIST compressedFiles)
    # -n: no name or time stamp inside, so that the package is reproducible.
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND compressedFiles ${compressed})
  endif()
  install(FILES ${compressed} DESTINATION ${folder} COMPONENT ${component})
endforeach()
add_custom_target(depthscope_package_docs ALL DEPENDS ${compressedFiles})

# The changelog's newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^depthscope \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "/etc/depthscope/registry.reg\n")
# The shared libraries in /usr/lib/<arch>: dpkg runs ldconfig once after the packages it installs.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME depthscope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "depthscope maintainers <maintainers@users.noreply.c-seed-346d4713.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${DEPTHSCOPE_SYSTEM_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module links the viewer package's shared libraries, which dpkg-shlibdeps looks for
# beside the package being made (it runs in that package's staging folder).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ../viewer${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
# The shlibs file of the package holding the shared libraries: a program built against them
# depends on this version of it. (The core libraries and the module have no SONAME and are
# left out, with a warning each.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(thisVersion "(= ${PROJECT_VERSION})")
set(components "")
foreach(package ${DEPTHSCOPE_DEB_PACKAGES})
  string(REPLACE ":" ";" package "${package}")
  list(GET package 0 component)
  list(GET package 1 name)
  list(APPEND components ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name})
  get_property(extraDepends GLOBAL PROPERTY DEPTHSCOPE_DEB_DEPENDS_${component})
  if(NOT component STREQUAL "viewer")
    list(APPEND extraDepends "depthscope ${thisVersion}")
  endif()
  string(REPLACE ";" ", " CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${extraDepends}")
endforeach()
set(CPACK_COMPONENTS_ALL ${components})

# The extended descriptions, under their summary lines; CPack indents them as the control file
# wants.
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "depth-camera viewer
depthscope shows a depth camera's depth stream as a grey picture beside its
colour stream and prints one raw depth sample per frame. It records and plays
back RGB-D folders and OpenNI2 recordings.

The package holds the viewer, the camera runtime's dispatching core with its
back ends (OpenNI2 cameras, the Kinect through libfreenect, UVC cameras through
V4L2, recordings, and a virtual camera that needs no hardware), and the shared
libraries of the C++ capture library they run on.")
set(CPACK_DEBIAN_VIEWER_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles
                                             ${PROJECT_BINARY_DIR}/packaging/triggers)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SUGGESTS "libdepthscope-dev, python3-depthscope")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "depth-camera capture library (development files)
depthscope's C++ capture library finds the camera runtime through a
configuration store, locates depth and colour streams and runs the frame cycle
of a pipeline of chained stages.

The package holds its headers (#include <depthscope/...>), the link names of
its shared libraries and its CMake package: find_package(depthscope), then
link depthscope::depthscope.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "depth-camera frames as NumPy arrays (Python 3)
The depthscope module reads depth and colour frames from depth cameras and
their recordings as NumPy arrays, writes recordings and lists the cameras,
through the camera runtime that depthscope installs.")
include(CPack)
