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
