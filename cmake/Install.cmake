include(CMakePackageConfigHelpers)

set(packageFolder ${CMAKE_INSTALL_LIBDIR}/cmake/QXSDK)

install(TARGETS QXSDK EXPORT QXSDK LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS clserVsp LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/qxsdk DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The public headers use no other library, so the exported target and the jar are the whole package.
install(EXPORT QXSDK NAMESPACE QXSDK:: FILE QXSDKTargets.cmake DESTINATION ${packageFolder})
file(RELATIVE_PATH libFromPackage ${CMAKE_INSTALL_FULL_LIBDIR}/cmake/QXSDK ${CMAKE_INSTALL_FULL_LIBDIR})
configure_file(cmake/QXSDKConfig.cmake.in QXSDKConfig.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/QXSDKConfig.cmake DESTINATION ${packageFolder})
write_basic_package_version_file(QXSDKConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QXSDKConfigVersion.cmake DESTINATION ${packageFolder})

# Relative to the file itself, so that `cmake --install --prefix` gives a true one.
file(RELATIVE_PATH includeFromLib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/qxsdk.pc.in qxsdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxsdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
