# Where an installation puts each part, relative to the prefix (GNUInstallDirs), decided before
# the folders that need it at build time are added. Every path here is relative, so that the
# prefix can be chosen at install time (cmake --install --prefix, CPack) and moved afterwards.

# Debian's multiarch folder whatever the prefix (GNUInstallDirs picks it only for /usr), so that
# a prefix install and the package lay out the same tree.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/<multiarch>)")
endif()
include(GNUInstallDirs)

# The core libraries: the dispatching core, vcam and the back ends' own files, with the
# back-end folder the dispatcher reads beside it (dispatch/back_end_loader.h).
set(DEPTHSCOPE_INSTALL_CORE_DIR "${CMAKE_INSTALL_LIBDIR}/depthscope")
set(DEPTHSCOPE_INSTALL_BACKENDS_DIR "${DEPTHSCOPE_INSTALL_CORE_DIR}/backends")
# Headers keep the tree's layout under their own folder, which programs name in their includes
# (<depthscope/capture/util_capture.h>): the include path is the folder above it.
set(DEPTHSCOPE_INSTALL_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/depthscope")
set(DEPTHSCOPE_INSTALL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/depthscope")

# The core folder as seen from the installed programs: how a program finds the dispatching core
# for recordings (capture/recording_opener.h) without knowing the prefix.
file(RELATIVE_PATH DEPTHSCOPE_CORE_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${DEPTHSCOPE_INSTALL_CORE_DIR}")

# The capture library's shared libraries as seen from the installed programs and from the core
# libraries that link them: their run paths, relative to themselves ($ORIGIN).
file(RELATIVE_PATH DEPTHSCOPE_LIBDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH DEPTHSCOPE_LIBDIR_FROM_CORE_DIR "/prefix/${DEPTHSCOPE_INSTALL_CORE_DIR}"
     "/prefix/${CMAKE_INSTALL_LIBDIR}")

# What each package holds (DepthscopePackage.cmake makes one Debian package of each install
# component): "viewer", everything that runs (the programs, the core libraries and back ends,
# the capture library's shared libraries, the store, the manual pages), unless an install rule
# names another; "dev", what a program is built with (headers, the libraries' link names, the
# CMake package); "python", the Python module (python/).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME viewer)
