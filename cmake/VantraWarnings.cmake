# Warnings are errors on our own targets (never on generated or system code).
function(vantra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
