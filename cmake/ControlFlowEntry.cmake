# Control-flow protection (IBT and SHSTK) for the programs of a hardened
# x86-64 Linux build. The code is compiled with -fcf-protection (see
# Hardening.cmake), but an input without the property takes it off the whole
# link, and Debian 12's C library brings such inputs: linked with
# -z cet-report=warning, ld names Scrt1.o, crti.o, crtn.o and
# libc_nonshared.a's atexit.oS, and nothing else. The start files' three
# indirect-branch targets get landing pads in front of them
# (control-flow-entry.cpp); atexit is only called directly and ends in a
# tail jump, which need none. The link then declares the property, which
# the program honours throughout. Sanitizer builds link a runtime without
# the property and stay unmarked.
function(orvanto_control_flow_entry target)
  if(NOT WIN32 AND NOT ORVANTO_SANITIZE AND ORVANTO_HAS_fcf_protection
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/control-flow-entry.cpp)
    target_link_options(${target} PRIVATE -Wl,-e,orvanto_start -Wl,-init,orvanto_init
                        -Wl,-fini,orvanto_fini -Wl,-z,ibt -Wl,-z,shstk)
  endif()
endfunction()
