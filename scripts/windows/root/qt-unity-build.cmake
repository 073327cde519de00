# Included by Qt's build after its project() (CMAKE_PROJECT_INCLUDE), from
# scripts/windows/root/qt-mingw.sh: two more of Qt's libraries compiled as
# a few large units (QT_UNITY_BUILD), once every target is defined. Qt
# builds each file of them alone by default. HarfBuzz is made to be built
# as one unit (its own harfbuzz.cc amalgamates it). In QtGui three files
# have file-local names that clash with those of others, and stay alone.
# Together they take a fifth of the Qt build's compile time off; the DLLs
# export the same symbols as those built file by file.
function(pellix_unity_build)
    set_property(TARGET BundledHarfbuzz PROPERTY UNITY_BUILD ON)
    set_property(TARGET Gui PROPERTY UNITY_BUILD ON)
    set_source_files_properties(
        "${CMAKE_SOURCE_DIR}/src/gui/rhi/qrhid3d11.cpp"
        "${CMAKE_SOURCE_DIR}/src/gui/rhi/qrhid3d12.cpp"
        "${CMAKE_SOURCE_DIR}/src/gui/text/windows/qwindowsfontengine.cpp"
        TARGET_DIRECTORY Gui PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL pellix_unity_build)
