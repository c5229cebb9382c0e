# How the executables link: they export no function of ours.
# GModule's flags ask for every symbol of the executable to be exported. Nothing here looks symbols
# of the executable up by name, and the export lets shared libraries (JavaScriptCore) bind to our
# copies of libstdc++'s inline functions, sanitizer-instrumented in the asan build, in place of
# their own.
foreach(target IN ITEMS PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::GLIB PkgConfig::GIO)
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options "-Wl,--export-dynamic")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
  endif()
endforeach()
# A shared library's reference to such a function is still bound to the executable's copy when
# the executable exports it; our code lives in archives, whose symbols are never exported. Not with
# clang (the fuzz build): it links its sanitizer runtimes as archives, whose allocator and
# interceptors must stay exported for the shared libraries to use them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-Wl,--exclude-libs,ALL)
endif()
