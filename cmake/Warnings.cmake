# Warnings are errors in every build of our own code.
add_compile_options(-Wall -Wextra -Werror)

# ASan + UBSan build: -DMEMOQUILL_SANITIZE=ON (the "asan" preset).
option(MEMOQUILL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MEMOQUILL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
