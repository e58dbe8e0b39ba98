# Configures a source tree as a Mac build with toolchain.cmake and, when
# asked, builds a target of it:
#
#   cmake -DSOURCE=... -DBINARY=... [-DOPTIONS=NAME=value,...] [-DTARGET=all] [-DMUST_FAIL_WITH=regex]
#         -DKESTRIM_...=... (the toolchain's variables) -P mac-build.cmake
#
# Fails when the configure fails, when the build fails, or, with
# MUST_FAIL_WITH, when the build passes or fails for any other reason than
# the one the expression matches (and that exactly once).
set(toolchain_variables CMAKE_OSX_DEPLOYMENT_TARGET KESTRIM_CLANG KESTRIM_CLANGXX KESTRIM_LIBCXX_HEADERS
    KESTRIM_HOST_C_HEADERS KESTRIM_MAC_ROOT)
set(definitions -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
foreach(variable ${toolchain_variables})
  list(APPEND definitions -D${variable}=${${variable}})
endforeach()
string(REPLACE "," ";" options "${OPTIONS}")
foreach(option ${options})
  list(APPEND definitions -D${option})
endforeach()

file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${SOURCE} -B ${BINARY} ${definitions}
                RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The Mac build does not configure")
endif()
if(NOT TARGET)
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target ${TARGET} -- -k 0 -j4
                RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT MUST_FAIL_WITH)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "The Mac build does not compile")
  endif()
  return()
endif()
string(REGEX MATCHALL ": error: " errors "${output}")
list(LENGTH errors error_count)
if(built EQUAL 0 OR NOT output MATCHES "${MUST_FAIL_WITH}" OR NOT error_count EQUAL 1)
  message(FATAL_ERROR "The build was to fail with one error, matching: ${MUST_FAIL_WITH}")
endif()
