# Helpers shared by every folder's CMakeLists.

# depthscope_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# One GoogleTest binary; each case becomes its own CTest test, failed after TIMEOUT seconds when
# given (a case that could hang fails instead of holding up the run). Besides LABELS, every case
# carries the name of its folder under tests/ ("vcam", "pipeline", ...), so that
# `ctest -L '^vcam$'` selects a subsystem; scripts/test picks the TSan run by these labels.
function(depthscope_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # A directory label reaches the discovered cases too; gtest_discover_tests itself passes
  # only one label through intact.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  if(folder AND NOT folder MATCHES "^\\.\\.")
    get_property(dirLabels DIRECTORY PROPERTY LABELS)
    if(NOT folder IN_LIST dirLabels)
      set_property(DIRECTORY APPEND PROPERTY LABELS ${folder})
    endif()
  endif()
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND props TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# depthscope_add_benchmark(<name> SOURCES ... LIBS ...)
function(depthscope_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# The libraries a program links (the CMake package exports them, DepthscopeInstall.cmake) are
# shared, the viewer and the back ends linking the same files, with the SONAME
# lib<target>.so.<major>.<minor>: in 0.x a minor version may change the interfaces (the
# package's version file says as much). Without DEPTHSCOPE_SHARED_LIBRARIES they are static:
# pip's build of the Python module, which must carry what it links into an environment.
option(DEPTHSCOPE_SHARED_LIBRARIES "Build the capture library's public libraries shared" ON)

# depthscope_public_library(<target> <source>...)
function(depthscope_public_library target)
  if(NOT DEPTHSCOPE_SHARED_LIBRARIES)
    add_library(${target} STATIC ${ARGN})
    return()
  endif()
  add_library(${target} SHARED ${ARGN})
  # Installed beside each other, found beside each other.
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")
  # Nothing left for the program to supply; but clang's sanitizers keep their run time in the
  # executable, which a library under them must leave undefined.
  if(NOT (DEPTHSCOPE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
