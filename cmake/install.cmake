# What `cmake --install` puts where, as on any Debian system (GNUInstallDirs):
#
#   bin/                         the programs
#   share/man/man1/PROGRAM.1     their manual pages
#   share/doc/ostrak/            README.md, behaviour.md, v8asm.md and the
#                                demo firmware under examples/demo/
#
#   cmake --install build --prefix ~/.local
#
# Every installed program has a hand-written manual page man/PROGRAM.1 and is
# installed, page and all, by one line at the end of this file. A companion
# program (a target named ostrak-<verb>) takes one more such line and its
# page, nothing else:
#
#   1. write man/ostrak-check.1 (copy the .TH line of man/ostrak.1);
#   2. add the line  ostrak_install_program(ostrak-check)  below.
#
# The pages are configured into <build>/man first, so a page writes
# @PROJECT_VERSION@ where the version goes; every page in man/ is linted by a
# test of its own, man_page_lint.PAGE (cmake/lint_man_page.sh). The tests,
# the benchmarks and the fuzz targets are not installed.
include(GNUInstallDirs)

set(OSTRAK_MAN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/man)
set(OSTRAK_MAN_BUILD_DIR ${PROJECT_BINARY_DIR}/man)

file(GLOB OSTRAK_MAN_PAGES CONFIGURE_DEPENDS ${OSTRAK_MAN_SOURCE_DIR}/*.1)
foreach(page IN LISTS OSTRAK_MAN_PAGES)
  get_filename_component(page_name ${page} NAME)
  configure_file(${page} ${OSTRAK_MAN_BUILD_DIR}/${page_name} @ONLY)
  if(OSTRAK_TESTS)
    add_test(NAME man_page_lint.${page_name}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/lint_man_page.sh ${OSTRAK_MAN_BUILD_DIR}/${page_name})
  endif()
endforeach()

# Installs the program target PROGRAM into bin and its page man/PROGRAM.1
# into share/man/man1.
function(ostrak_install_program program)
  if(NOT EXISTS ${OSTRAK_MAN_SOURCE_DIR}/${program}.1)
    message(FATAL_ERROR "${program} is installed without a manual page: write man/${program}.1")
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${OSTRAK_MAN_BUILD_DIR}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/behaviour.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/v8asm/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME v8asm.md)
set(OSTRAK_DEMO_DIR ${PROJECT_SOURCE_DIR}/examples/demo)
install(FILES ${OSTRAK_DEMO_DIR}/README.md ${OSTRAK_DEMO_DIR}/demo.asm
  ${OSTRAK_DEMO_DIR}/FIRMWARE.COMMENTS DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)

# One line per installed program.
ostrak_install_program(ostrak)
ostrak_install_program(v8asm)
ostrak_install_program(ostrak-check)
ostrak_install_program(ostrak-port)
ostrak_install_program(ostrak-html)
ostrak_install_program(ostrak-export)
