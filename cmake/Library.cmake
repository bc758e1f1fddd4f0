# libquorblet7.so: every source under src/ and platform/ goes into the one shared library.
include(GNUInstallDirs)
file(GLOB_RECURSE QUORBLET_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.c
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.c)

add_library(quorblet7 SHARED ${QUORBLET_SOURCES})
target_include_directories(quorblet7
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform)
# The exported headers use C++20: a game that includes them compiles as C++20 at least.
target_compile_features(quorblet7 PUBLIC cxx_std_20)
target_link_libraries(quorblet7
  PRIVATE ZLIB::ZLIB PkgConfig::LUA PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::OPENAL
          PkgConfig::FFMPEG PkgConfig::JPEG PkgConfig::DW Threads::Threads ${CMAKE_DL_LIBS})
if(TARGET meshoptimizer::meshoptimizer)
  target_link_libraries(quorblet7 PRIVATE meshoptimizer::meshoptimizer)
endif()
# The standard headers nearly every file includes, parsed once: in C++20 they cost most of a small
# file's compile time.
if(QUORBLET_PRECOMPILED_HEADERS)
  target_precompile_headers(quorblet7 PRIVATE <algorithm> <cmath> <cstdint> <cstdio> <cstring> <memory> <string> <vector>)
endif()
quorblet_compile_in_batches(quorblet7)
if(QUORBLET_FUZZ)
  # Coverage guides the fuzzers through the engine's own code only: the test programs and the
  # targets' harnesses compile about a fifth faster without it, and nothing fuzzes them.
  target_compile_options(quorblet7 PRIVATE -fsanitize=fuzzer-no-link)
endif()
# The replacement global new and delete stay alone in their unit: code compiled beside them would
# inline them into exported template code, which then frees blocks that another operator new made.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/core/debug/tracked_new.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The pipeline interface tables spell the shader-script constants themselves, under the exported names.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/render/pipeline/render_pipeline_interfaces.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Call stacks need the symbol table of the library itself.
target_link_options(quorblet7 PRIVATE -rdynamic)
# Calls inside a unit go straight to their function, not through the library's symbol table: the
# engine never lets a program replace one of its functions (the global new and delete excepted,
# which stay alone in their unit).
target_compile_options(quorblet7 PRIVATE -fno-semantic-interposition)
