find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CLI11 REQUIRED)

find_package(PkgConfig REQUIRED)
# Taken from its cache, pkg-config's answer makes CMake 3.25 pass an -isystem folder as a flag where the first configure
# passed it as an include folder, and so every command line that uses the package would change. Asked anew, it stays.
foreach(prefix Gssapi Mnl Nghttp2 Psl)
    unset(__pkg_config_checked_${prefix} CACHE)
endforeach()
pkg_check_modules(Gssapi REQUIRED IMPORTED_TARGET krb5-gssapi)
pkg_check_modules(Mnl REQUIRED IMPORTED_TARGET libmnl)
pkg_check_modules(Nghttp2 REQUIRED IMPORTED_TARGET libnghttp2)
pkg_check_modules(Psl REQUIRED IMPORTED_TARGET libpsl)
