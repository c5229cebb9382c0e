# Installs the build into a fresh folder and checks that the packaging files are where desktops look.
# -DBUILD_DIR=<build tree> -DPREFIX=<empty folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file IN ITEMS
    share/icons/hicolor/32x32/apps/memoquill.png
    share/icons/hicolor/128x128/apps/memoquill.png
    share/icons/hicolor/256x256/apps/memoquill.png
    share/applications/com.zel.memoquill.desktop)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/com.zel.memoquill.desktop entry ENCODING UTF-8)
foreach(line IN ITEMS "Name=岚知鹊笔记本" "Exec=memoquill" "Icon=memoquill")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks ${line}: ${entry}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
