# tunari_delayed_import(NAME DLL): the target tunari_NAME_delayed, a delay-import library made
# from the toolchain's import library libNAME.a with every export, so that DLL is loaded at the
# first call into it (from the system folder: plugins/common/delay_load.cpp) rather than with
# the module. Functions only; data exports cannot be imported this way.
function(tunari_delayed_import name dll)
    if(TARGET tunari_${name}_delayed)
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
    set(def "${CMAKE_BINARY_DIR}/delayed-imports/${name}_delayed.def")
    file(WRITE "${def}.in" "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
    configure_file("${def}.in" "${def}" COPYONLY)
    set(delayed "${CMAKE_BINARY_DIR}/delayed-imports/lib${name}_delayed.a")
    add_custom_command(OUTPUT "${delayed}"
                       COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def "${def}" --dllname ${dll}
                               --output-delaylib "${delayed}"
                       DEPENDS "${def}" VERBATIM)
    add_custom_target(tunari_${name}_delayed_build DEPENDS "${delayed}")
    add_library(tunari_${name}_delayed INTERFACE)
    add_dependencies(tunari_${name}_delayed tunari_${name}_delayed_build)
    target_link_libraries(tunari_${name}_delayed INTERFACE "${delayed}")
endfunction()
