# ASan + UBSan build: -DMEMOQUILL_SANITIZE=ON (the "asan" preset). Unlike the warnings, this is for the
# whole build: every object and the link must carry the same instrumentation.
option(MEMOQUILL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MEMOQUILL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
