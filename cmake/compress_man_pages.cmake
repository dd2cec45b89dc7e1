# Run by CPack (CPACK_PRE_BUILD_SCRIPTS, cmake/package.cmake) on the files
# staged for a package: compresses every manual page with gzip -9n, as
# Debian packages ship them. `cmake --install` leaves the pages as they are.
file(GLOB_RECURSE staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER staged INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS staged)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9nf ${page}: ${status}")
  endif()
endforeach()
