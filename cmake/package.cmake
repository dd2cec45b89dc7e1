# The Debian package: what cmake/install.cmake installs, under /usr.
#
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DOSTRAK_TESTS=OFF
#   cmake --build build-package --target package     (or: cd build-package && cpack -G DEB)
#
# gives build-package/ostrak_<version>_<arch>.deb, e.g. ostrak_1.1.0_amd64.deb;
# scripts/test_package.sh builds it and tests it installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ostrak")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disassembler for V8 microRISC (ARClite) firmware")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(OSTRAK_PACKAGE_MAINTAINER "ostrak maintainers <maintainers@ostrak.invalid>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTRAK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description; CPack puts the summary in front of it and
# indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ostrak reads a 128 KB firmware image of the V8 microRISC processor (the
ARClite core), traces its code from the entry points while tracking register
and flag values, divides it into functions signed with a CRC-32, and prints
an annotated listing. An annotation file names entry points, banks and
variables, patches bytes, and carries a description of each function and
comments for single instructions, which the listing shows.

The package also holds v8asm, an assembler that reads the listing's own
syntax, the manual pages and a demo firmware with its annotation file.")

# The programs need only the C and C++ runtimes; dpkg-shlibdeps (dpkg-dev)
# names them with the versions the build links against.
find_program(OSTRAK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(OSTRAK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Manual pages go into a Debian package compressed, as dh_compress does.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake)

include(CPack)
