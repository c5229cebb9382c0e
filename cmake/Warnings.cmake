# Warnings are errors in every target of our own, and only there: imported libraries keep their own
# flags, and their headers come in as system headers.
set(MEMOQUILL_WARNINGS -Wall -Wextra -Werror)

# Gives every compiled target defined in `dir` and the folders below it the warnings above.
# Called once, after the last add_subdirectory() of the project.
function(memoquill_warn_own_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${MEMOQUILL_WARNINGS})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdir} NORMALIZE own)
    if(own)
      memoquill_warn_own_targets(${subdir})
    endif()
  endforeach()
endfunction()
