# memoquill_embed_page(<target> <page folder> [<targets that make the folder>...])
#
# Adds to <target> a generated source that defines context::embedded_page_assets() with every file of
# <page folder>. The tool runs on every build but rewrites the source only when the folder's files
# changed, so <target> is recompiled only then.
function(memoquill_embed_page target page_dir)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_page_assets.cpp)
  add_custom_target(${target}_page_assets
    COMMAND embed_page ${page_dir} ${generated}
    BYPRODUCTS ${generated}
    COMMENT "Embedding the page files of ${page_dir}"
    VERBATIM)
  if(ARGN)
    add_dependencies(${target}_page_assets ${ARGN})
  endif()
  # An archive of its own, so that the executable exports nothing of it (--exclude-libs below).
  add_library(${target}_page_files STATIC ${generated})
  add_dependencies(${target}_page_files ${target}_page_assets)
  target_link_libraries(${target}_page_files PRIVATE memoquill_context)
  target_link_libraries(${target} PRIVATE ${target}_page_files memoquill_context)
endfunction()
