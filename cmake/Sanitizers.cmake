# The sanitized build (TW_SANITIZE, set by the asan preset): every target the build compiles gets
# the sanitizers, unless it sets the target property TW_NO_SANITIZE; every sanitized executable gets
# the runtime's options built in (testing/sanitizers/runtime_options.cpp), so a test, the scripts and
# a hand-started launcher all run with the same ones (ASAN_OPTIONS can still override them).
set(tw_sanitized "$<NOT:$<BOOL:$<TARGET_PROPERTY:TW_NO_SANITIZE>>>")
add_compile_options(
  "$<${tw_sanitized}:-fsanitize=${TW_SANITIZE}>"
  "$<${tw_sanitized}:-fno-omit-frame-pointer>"
  "$<${tw_sanitized}:-fno-sanitize-recover=all>")
add_link_options("$<${tw_sanitized}:-fsanitize=${TW_SANITIZE}>")
# The instrumentation misleads GCC's flow analysis into warnings of these kinds on sound code; they
# stay errors in the other builds, which compile the same sources.
foreach(warning maybe-uninitialized array-bounds stringop-overflow stringop-overread
    use-after-free dangling-pointer free-nonheap-object)
  add_compile_options("$<${tw_sanitized}:-Wno-error=${warning}>")
endforeach()

add_library(tw_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/testing/sanitizers/runtime_options.cpp)
target_compile_definitions(tw_sanitizer_options PRIVATE
  TW_SANITIZER_DIR="${PROJECT_SOURCE_DIR}/testing/sanitizers")
link_libraries("$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,${tw_sanitized}>:tw_sanitizer_options>")
