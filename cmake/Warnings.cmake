# Warning flags for every target of this project (not for third-party code).
function(quarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
