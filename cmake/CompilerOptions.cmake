# Warnings and sanitizers, applied to each target of the project (never to dependencies).
function(waygate_compiler_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # False alarms of GCC 12 on std::string internals it inlined (bugs 105329, 105651) and on
    # coroutine frames, whose operator delete it cannot pair with their operator new (bug 103371).
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-restrict
      -Wno-mismatched-new-delete)
  endif()
  if(WAYGATE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(WAYGATE_SANITIZE)
  add_compile_options(-fsanitize=${WAYGATE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${WAYGATE_SANITIZE})
endif()
