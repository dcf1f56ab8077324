include(CMakePackageConfigHelpers)

# The folders are fixed: the reference host looks for the module in lib/ beside its own bin/.
set(host_headers include/wirehub-host)
set(package lib/cmake/wirehub)

set_target_properties(wirehub PROPERTIES EXPORT_NAME module)
set_target_properties(wirehub_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(wirehub_host PROPERTIES EXPORT_NAME host)
set_target_properties(vek platform PROPERTIES PREFIX libwirehub_)
target_include_directories(wirehub_headers INTERFACE $<INSTALL_INTERFACE:include>)
target_include_directories(wirehub_host INTERFACE $<INSTALL_INTERFACE:${host_headers}>)

install(TARGETS wirehub crypto_module wirehub_cli wirehub_headers wirehub_host vek platform EXPORT wirehub
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION lib
    ARCHIVE DESTINATION lib)
# The module starts its PAC runner from its own folder.
install(TARGETS pac_runner RUNTIME DESTINATION lib)
install(DIRECTORY include/ DESTINATION include)
# The reference host is built on its own copy of the framework runtime, whose headers its users need too.
install(DIRECTORY host src/vek src/platform DESTINATION ${host_headers} FILES_MATCHING PATTERN *.h)

install(EXPORT wirehub NAMESPACE wirehub:: FILE wirehub-targets.cmake DESTINATION ${package})
write_basic_package_version_file(wirehub-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/wirehub-config.cmake ${PROJECT_BINARY_DIR}/wirehub-config-version.cmake DESTINATION ${package})
