# Linux: libpci names PCI devices; NVIDIA's library is opened at run time.
pkg_check_modules(LIBPCI REQUIRED IMPORTED_TARGET libpci)
target_link_libraries(tavo_sysinfo PRIVATE PkgConfig::LIBPCI ${CMAKE_DL_LIBS})
