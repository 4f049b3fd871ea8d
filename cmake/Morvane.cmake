# Helpers shared by every folder's CMakeLists.txt.
#
# morvane_library(<target> DIRS <folders under src/ ...> [DEPS <targets ...>])
#   One static library from every .cpp in the listed folders (not recursive: a nested folder that is its own
#   subsystem gets its own library). Headers are found from src/, so includes read "ClassEngine/DynArray.h".
#
# morvane_executable(<target> SOURCES ... DEPS ...)
#   An executable; the counting heap's object file is linked into it directly, so the global allocation
#   operators are always ours whatever the link order.
#
# morvane_tests(<folder> DEPS ...)
#   tests/<folder>/*.cpp become test_<name> (label unit); files ending in _gl.cpp become test_<name>_gl
#   (label gl, needs the OpenGL device); files ending in _slow.cpp become test_<name>_slow (label slow).
#   Each GoogleTest suite runs as one ctest test; suites named after ISOLATE run a process per case.

set(MORVANE_SRC ${PROJECT_SOURCE_DIR}/src)
set(MORVANE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(morvane_library target)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${MORVANE_SRC}/${d}/*.cpp ${MORVANE_SRC}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # A folder whose sources have not landed yet still gives a library, so dependants can name it.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${MORVANE_SRC})
  if(A_DEPS)
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  endif()
endfunction()

function(morvane_link_heap target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:counting_heap>)
endfunction()

function(morvane_executable target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  morvane_link_heap(${target})
endfunction()

# Registers the suites of test executable <target> with ctest once it is linked (see GTestSuites.cmake).
function(morvane_register_suites target label isolated)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TEST_LABEL=${label}
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} "-D TEST_ISOLATED=${isolated}"
            -D CTEST_FILE=${ctest_file} -P ${MORVANE_CMAKE_DIR}/GTestSuites.cmake
    VERBATIM)
  # Before the first build the list does not exist yet: ctest then reports the executable as not built.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\n"
       "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

function(morvane_tests folder)
  cmake_parse_arguments(A "" "NAME" "DEPS;ISOLATE" ${ARGN})
  if(NOT A_NAME)
    string(REPLACE "/" "_" A_NAME ${folder})
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  set(unit)
  set(gl)
  set(slow)
  foreach(f ${all})
    if(f MATCHES "_gl\\.cpp$")
      list(APPEND gl ${f})
    elseif(f MATCHES "_slow\\.cpp$")
      list(APPEND slow ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  foreach(kind unit gl slow)
    if(${kind})
      if(kind STREQUAL "unit")
        set(t test_${A_NAME})
      else()
        set(t test_${A_NAME}_${kind})
      endif()
      morvane_executable(${t} SOURCES ${${kind}} DEPS ${A_DEPS} test_support GTest::gtest GTest::gmock)
      # Test bodies are mostly assertion macros: optimising them hard bought nothing but compile time.
      target_compile_options(${t} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
      # Each test source parses GoogleTest, GoogleMock and the engine's headers anew, which was most of its
      # compile time: the sources of one executable compile in batches of eight, one compiler run each.
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      morvane_register_suites(${t} ${kind} "${A_ISOLATE}")
    endif()
  endforeach()
endfunction()
