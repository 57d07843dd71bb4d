# Every third-party library the tree links, found once here so that the components only name
# imported targets. The Debian packages behind them are listed in scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex serialization date_time)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(LibArchive REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# Unicode normalisation (NFC) of domains before their conversion; libunistring has no pkg-config file.
find_path(UNISTRING_INCLUDE_DIR uninorm.h REQUIRED)
find_library(UNISTRING_LIBRARY unistring REQUIRED)
add_library(Unistring::Unistring UNKNOWN IMPORTED)
set_target_properties(Unistring::Unistring PROPERTIES IMPORTED_LOCATION "${UNISTRING_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${UNISTRING_INCLUDE_DIR}")
# Svg renders the program icon into the PNG sizes of the hicolor theme at build time.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network WebEngineWidgets QuickWidgets Svg
             Test)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
