# The target duktape. The system's library cannot be interrupted, so the source that its package installs is compiled
# here, from a copy with a time-out check.

find_path(DUKTAPE_SOURCE_DIR duktape.c PATH_SUFFIXES share/duktape REQUIRED)
set(duktape_copy ${CMAKE_CURRENT_BINARY_DIR}/duktape)

# duktape_replace(<variable> <old text> <new text>)
function(duktape_replace variable old new)
    string(FIND "${${variable}}" "${old}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "This version of Duktape has no \"${old}\"")
    endif()
    string(REPLACE "${old}" "${new}" text "${${variable}}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# duktape_write(<file name> <variable>), which leaves an unchanged file untouched.
function(duktape_write name variable)
    file(WRITE ${duktape_copy}/${name}.new "${${variable}}")
    file(COPY_FILE ${duktape_copy}/${name}.new ${duktape_copy}/${name} ONLY_IF_DIFFERENT)
endfunction()

file(READ ${DUKTAPE_SOURCE_DIR}/duk_config.h config)
duktape_replace(config "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
duktape_replace(config "#undef DUK_USE_EXEC_TIMEOUT_CHECK" [[
#ifdef __cplusplus
extern "C"
#endif
int wirehub_pac_must_stop(void *sandbox);
#define DUK_USE_EXEC_TIMEOUT_CHECK wirehub_pac_must_stop]])
duktape_write(duk_config.h config)

# By default, loops over native calls and bad regular expressions run for minutes between two checks, and array
# functions walk four billion holes without any.
file(READ ${DUKTAPE_SOURCE_DIR}/duktape.c source)
duktape_replace(source "DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)" "DUK_HTHREAD_INTCTR_DEFAULT 1024L")
duktape_replace(source "DUK_RE_EXECUTE_STEPS_LIMIT 1000000000L" "DUK_RE_EXECUTE_STEPS_LIMIT 10000000L")
set(get_index "duk_get_prop_index(duk_hthread *thr, duk_idx_t obj_idx, duk_uarridx_t arr_idx) {")
duktape_replace(source "${get_index}" "${get_index}
    if (arr_idx % 1024 == 1023 && DUK_USE_EXEC_TIMEOUT_CHECK(thr->heap->heap_udata))
        DUK_ERROR_RANGE(thr, \"execution timeout\");")
duktape_write(duktape.c source)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${duktape_copy}/duktape.h COPYONLY)

add_library(duktape STATIC ${duktape_copy}/duktape.c)
target_include_directories(duktape SYSTEM PUBLIC ${duktape_copy})
target_compile_options(duktape PRIVATE -Os -g0 -fno-sanitize=undefined)
target_link_libraries(duktape PUBLIC m)
