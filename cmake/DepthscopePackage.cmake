# `cpack -G DEB` in the build folder: depthscope_<version>_<arch>.deb, installing under /usr
# what DepthscopeInstall.cmake lays out, with the machine-wide configuration store as a
# configuration file that dpkg keeps when it has been edited.
#
# Dependencies come from dpkg-shlibdeps over every binary in the package (the back ends name
# OpenNI2 and libfreenect). Folders whose install rules need more (a package loaded at run
# time, which shlibdeps cannot see) append it to the global property DEPTHSCOPE_DEB_DEPENDS.

# The Debian files: copyright, changelog and manual pages, compressed as Debian wants them.
set(DEPTHSCOPE_DEB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/depthscope)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${DEPTHSCOPE_DEB_DOC_DIR})
set(DEPTHSCOPE_COMPRESSED_DOCS
  "packaging/changelog:${DEPTHSCOPE_DEB_DOC_DIR}/changelog.gz"
  "packaging/depthscope.1:${CMAKE_INSTALL_MANDIR}/man1/depthscope.1.gz"
  "packaging/depthscope-register-core.1:${CMAKE_INSTALL_MANDIR}/man1/depthscope-register-core.1.gz")
set(compressedFiles "")
foreach(doc ${DEPTHSCOPE_COMPRESSED_DOCS})
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 source)
  list(GET doc 1 destination)
  get_filename_component(name ${destination} NAME)
  get_filename_component(folder ${destination} DIRECTORY)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/${name})
  # -n: no name or time stamp inside, so that the package is reproducible.
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressedFiles ${compressed})
  install(FILES ${compressed} DESTINATION ${folder})
endforeach()
add_custom_target(depthscope_package_docs ALL DEPENDS ${compressedFiles})

# The changelog's newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^depthscope \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "/etc/depthscope/registry.reg\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME depthscope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "depthscope maintainers <maintainers@users.noreply.c-seed-346d4713.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "depth-camera viewer and capture library")
# The extended description, under the summary; CPack indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "depthscope shows a depth camera's depth stream as a grey picture beside its
colour stream and prints one raw depth sample per frame. It records and plays
back RGB-D folders and OpenNI2 recordings.

The package holds the viewer, the camera runtime's dispatching core with its
back ends (OpenNI2 cameras, the Kinect through libfreenect, and a virtual
camera that needs no hardware), and the C++ capture library with its headers
and CMake package (find_package(depthscope)).")
set(CPACK_PACKAGING_INSTALL_PREFIX ${DEPTHSCOPE_SYSTEM_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_property(extraDepends GLOBAL PROPERTY DEPTHSCOPE_DEB_DEPENDS)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${extraDepends}")
# Building against the installed CMake package needs their headers and link names.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libpng-dev, libyuv-dev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
