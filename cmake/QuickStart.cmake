# osmira_starts_quickly(TARGET): for the programs a click on "Ejecutar" starts
# one after the other before the calculator runs, the console and the
# calculator itself. Every shared library to load is time the user waits, and
# C++'s own run-time is by far the largest of them, so it goes inside. Not the
# C library too: Debian's security updates of it must reach every program.
# (The Windows build links everything statically anyway.)
function(osmira_starts_quickly target)
    if(NOT WIN32)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
