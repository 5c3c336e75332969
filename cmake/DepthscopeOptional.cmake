# Libraries the build can do without, looked for once, here. Found, the parts that need one are
# built with their tests; missing, they are skipped with one configure message, and everything
# else builds and tests as usual. Each sets DEPTHSCOPE_WITH_<library> (ON or OFF):
#   OpenNI2    the OpenNI2 back end (openni2/)
#   freenect   the Kinect back end (freenect/; the disparity model is built all the same)
#   TurboJPEG  MJPG modes of the V4L2 back end (v4l2/; the back end is built all the same)
#   udev       the V4L2 back end's monitor of the system's nodes (without it, inotify on /dev)
#   imgui      the control panel's drawing (panel/), and with it the viewer's --panel
#   CycloneDDS the ROS 2 wire (ros2_wire/) and ROS 2 publishing (ros2_publish/, --publish)
#   pybind11   the Python module (python/; its C++ half is built all the same), looked for in
#              python/ as it is not built with the sanitizers
# DEPTHSCOPE_PRETEND_MISSING names libraries to take as missing although found, so that a
# machine that has them builds as one that has not (scripts/test does, for OpenNI2).
set(DEPTHSCOPE_PRETEND_MISSING "" CACHE STRING
    "Optional libraries to build without although found: OpenNI2;freenect;TurboJPEG;udev;imgui;pybind11;CycloneDDS")
set(DEPTHSCOPE_OPTIONAL_LIBRARIES OpenNI2 freenect TurboJPEG udev imgui pybind11 CycloneDDS)
foreach(library IN LISTS DEPTHSCOPE_PRETEND_MISSING)
  if(NOT library IN_LIST DEPTHSCOPE_OPTIONAL_LIBRARIES)
    message(FATAL_ERROR "DEPTHSCOPE_PRETEND_MISSING: ${library} is none of "
                        "${DEPTHSCOPE_OPTIONAL_LIBRARIES}")
  endif()
endforeach()

# depthscope_optional(<library> <what is skipped without it> <variable>...): sets
# DEPTHSCOPE_WITH_<library> in the caller's scope, ON when every <variable> is true and the
# library is not pretended missing; says once what is skipped otherwise.
function(depthscope_optional library skipped)
  set(with ON)
  foreach(variable IN LISTS ARGN)
    if(NOT ${variable})
      set(with OFF)
      set(why "not found (${variable})")
    endif()
  endforeach()
  if(library IN_LIST DEPTHSCOPE_PRETEND_MISSING)
    set(with OFF)
    set(why "taken as missing (DEPTHSCOPE_PRETEND_MISSING)")
  endif()
  if(NOT with)
    message(STATUS "${library} ${why}: ${skipped} skipped, with the tests that need it")
  endif()
  set(DEPTHSCOPE_WITH_${library} ${with} PARENT_SCOPE)
endfunction()

find_path(OPENNI2_INCLUDE_DIR OniCAPI.h PATH_SUFFIXES openni2)
find_library(OPENNI2_LIBRARY NAMES OpenNI2)
depthscope_optional(OpenNI2 "the OpenNI2 back end" OPENNI2_INCLUDE_DIR OPENNI2_LIBRARY)

pkg_check_modules(FREENECT IMPORTED_TARGET GLOBAL libfreenect)
depthscope_optional(freenect "the Kinect back end" FREENECT_FOUND)

pkg_check_modules(TURBOJPEG IMPORTED_TARGET GLOBAL libturbojpeg)
depthscope_optional(TurboJPEG "MJPG modes of the V4L2 back end" TURBOJPEG_FOUND)

pkg_check_modules(UDEV IMPORTED_TARGET GLOBAL libudev)
depthscope_optional(udev "the V4L2 back end's udev monitor (inotify on /dev instead)" UDEV_FOUND)

# Debian's libimgui.a holds ImGui and its GLFW and OpenGL2 back ends.
pkg_check_modules(IMGUI IMPORTED_TARGET GLOBAL imgui)
depthscope_optional(imgui "the control panel (--panel)" IMGUI_FOUND)

# Cyclone DDS and its IDL compiler (cyclonedds-dev, cyclonedds-tools): the ROS 2 wire
# (ros2_wire/) and the publishing of cameras as ROS 2 topics.
find_package(CycloneDDS QUIET)
find_program(DEPTHSCOPE_IDLC idlc)
depthscope_optional(CycloneDDS "ROS 2 publishing (--publish)" CycloneDDS_FOUND DEPTHSCOPE_IDLC)
