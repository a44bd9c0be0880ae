# Every dependency comes from a Debian 12 package (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares>=1.18)
# hiredis's pkg-config flags define _FILE_OFFSET_BITS, which would make every layer's shared
# precompiled header unusable; its headers are included as <hiredis/...>, so only its link line
# is taken.
pkg_check_modules(HIREDIS REQUIRED hiredis>=0.14)
add_library(Hiredis::hiredis INTERFACE IMPORTED)
set_target_properties(Hiredis::hiredis PROPERTIES INTERFACE_LINK_LIBRARIES "${HIREDIS_LINK_LIBRARIES}")
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# Content codings of bodies: the decoders in src/base; the encoders only for the tests' fakes.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
