# Helpers shared by every folder's CMakeLists.txt.
#
# morvane_library(<target> DIRS <folders under src/ ...> [EXCLUDE <files under src/ ...>] [DEPS <targets ...>])
#   One static library from every .cpp in the listed folders (not recursive), less the excluded files. Its
#   PUBLIC include root is a folder of the build tree, include/<target>, holding a link named after each of
#   its folders (include/core/engine -> src/engine), so includes read "ClassEngine/DynArray.h" as before, but
#   a file sees only the headers of its own library and of those it depends on: an include of any other
#   library's header does not compile. `scripts/check-target-layers` checks the same from the sources.
#
# morvane_library_map(<target> <folders or files under src/ ...>)
#   Records which folders or files a target is built from (build/morvane_libraries.txt, read by the check);
#   morvane_library records its own.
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

function(morvane_library_map target)
  string(REPLACE ";" " " items "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY MORVANE_LIBRARY_MAP "${target} ${items}")
endfunction()

# Writes the map of every recorded target's folders for the layer check.
function(morvane_write_library_map)
  get_property(map GLOBAL PROPERTY MORVANE_LIBRARY_MAP)
  string(REPLACE ";" "\n" text "${map}")
  file(WRITE ${PROJECT_BINARY_DIR}/morvane_libraries.txt "${text}\n")
endfunction()

# The include root of a library: links named after its folders, a folder nested in another of its folders
# being reached through the outer one's link.
function(morvane_include_root target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(d ${ARGN})
    set(outer FALSE)
    foreach(o ${ARGN})
      string(FIND "${d}/" "${o}/" at)
      if(at EQUAL 0 AND NOT d STREQUAL o)
        set(outer TRUE)
      endif()
    endforeach()
    if(outer)
      continue()
    endif()
    set(link ${root}/${d})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(IS_SYMLINK ${link} OR EXISTS ${link})
      file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${MORVANE_SRC}/${d} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(morvane_library target)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${MORVANE_SRC}/${d}/*.cpp ${MORVANE_SRC}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${MORVANE_SRC}/${f})
  endforeach()
  if(NOT srcs)
    # A folder whose sources have not landed yet still gives a library, so dependants can name it.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${target} STATIC ${srcs})
  morvane_include_root(${target} ${A_DIRS})
  morvane_library_map(${target} ${A_DIRS})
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
