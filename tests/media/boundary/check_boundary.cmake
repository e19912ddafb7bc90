# Compiles the two probes with a target's include directories: the engine's
# public header must compile, a stage's header must not be found. The first
# keeps the second from passing on a broken command line.
#   cmake -DCOMPILER=... -DINCLUDES=<dir;dir> -DPROBES=<dir> -P check_boundary.cmake
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()

execute_process(COMMAND "${COMPILER}" ${flags} "${PROBES}/public_header.cpp"
  RESULT_VARIABLE public_result ERROR_VARIABLE public_errors)
if(NOT public_result EQUAL 0)
  message(FATAL_ERROR "the public header does not compile:\n${public_errors}")
endif()

execute_process(COMMAND "${COMPILER}" ${flags} "${PROBES}/stage_header.cpp"
  RESULT_VARIABLE stage_result ERROR_VARIABLE stage_errors)
if(stage_result EQUAL 0)
  message(FATAL_ERROR "a stage's header compiles: the engine's internals are in reach")
endif()
if(NOT stage_errors MATCHES "mp4_layout\\.h")
  message(FATAL_ERROR "the stage probe failed for another reason:\n${stage_errors}")
endif()
