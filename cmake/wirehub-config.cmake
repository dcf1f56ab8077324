# wirehub::headers   the interfaces, for a host of your own
# wirehub::host      the reference host, as a library
# wirehub::module    the module; it is loaded, not linked: pass $<TARGET_FILE:wirehub::module> to the host

include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(OpenSSL 3.0)

include(${CMAKE_CURRENT_LIST_DIR}/wirehub-targets.cmake)
