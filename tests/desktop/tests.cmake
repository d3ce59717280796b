add_test(NAME DesktopInstall.IntoATemporaryPrefix
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${PROJECT_BINARY_DIR})
add_test(NAME DesktopPackage.BuildsInstallsStartsAndRemoves
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(DesktopInstall.IntoATemporaryPrefix DesktopPackage.BuildsInstallsStartsAndRemoves
                     PROPERTIES LABELS desktop TIMEOUT 300 RUN_SERIAL TRUE
                                ENVIRONMENT "GSK_RENDERER=cairo;QUILLET_NO_GPU=1;NO_AT_BRIDGE=1;QUILLET_FILTER_LISTS=")
