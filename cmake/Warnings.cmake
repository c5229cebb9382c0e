# Warnings are errors in every build of our own code.
add_compile_options(-Wall -Wextra -Werror)

# ASan + UBSan build: -DMEMOQUILL_SANITIZE=ON (the "asan" preset).
option(MEMOQUILL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MEMOQUILL_SANITIZE)
  # vptr reports stay recoverable only so that tools/ubsan.supp can silence the one false report
  # (UBSan ignores suppressions in unrecoverable checks); UBSAN_OPTIONS halt_on_error=1 stops on the rest.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fsanitize-recover=vptr)
  add_link_options(-fsanitize=address,undefined)
endif()
