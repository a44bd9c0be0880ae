# Every dependency comes from a Debian 12 package (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.88)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares>=1.18)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

add_library(waygate_deps INTERFACE)
add_library(waygate::deps ALIAS waygate_deps)
target_link_libraries(waygate_deps INTERFACE
  Boost::headers Boost::url fmt::fmt ZLIB::ZLIB
  PkgConfig::CURL PkgConfig::CARES PkgConfig::GUMBO PkgConfig::RE2
  Threads::Threads)
target_compile_definitions(waygate_deps INTERFACE
  BOOST_ASIO_NO_DEPRECATED
  BOOST_BEAST_USE_STD_STRING_VIEW
  BOOST_URL_NO_SOURCE_LOCATION)
