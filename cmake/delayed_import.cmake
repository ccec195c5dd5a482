# tunari_delayed_import(NAME): the interface target tunari_delayed_NAME, an import library of
# the system DLL NAME (every export of the toolchain's libNAME.a) whose DLL is loaded at the
# first call into it, not with the module: a module pays nothing for a DLL on a path it
# does not take. Functions only; data exports cannot be imported this way.
function(tunari_delayed_import name)
    if(TARGET tunari_delayed_${name})
        return()
    endif()
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a OUTPUT_VARIABLE import_lib
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only "${import_lib}" OUTPUT_VARIABLE symbols)
    # 32-bit imports are decorated (__imp__Name@8), 64-bit ones are not (__imp_Name).
    string(REGEX MATCHALL "__imp__?[A-Za-z0-9_]+(@[0-9]+)?" exports "${symbols}")
    list(TRANSFORM exports REPLACE "^__imp__?" "")
    list(REMOVE_DUPLICATES exports)
    list(JOIN exports "\n" exports)
    string(TOUPPER "${name}" dll)
    set(def "${CMAKE_BINARY_DIR}/delayed-imports/${name}.def")
    file(WRITE "${def}.in" "LIBRARY ${dll}.DLL\nEXPORTS\n${exports}\n")
    configure_file("${def}.in" "${def}" COPYONLY)
    set(library "${CMAKE_BINARY_DIR}/delayed-imports/lib${name}_delayed.a")
    add_custom_command(OUTPUT "${library}"
                       COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def "${def}" --dllname ${dll}.DLL
                               --output-delaylib "${library}"
                       DEPENDS "${def}" VERBATIM)
    add_custom_target(tunari_build_delayed_${name} DEPENDS "${library}")
    add_library(tunari_delayed_${name} INTERFACE)
    target_link_libraries(tunari_delayed_${name} INTERFACE "${library}")
    add_dependencies(tunari_delayed_${name} tunari_build_delayed_${name})
endfunction()
