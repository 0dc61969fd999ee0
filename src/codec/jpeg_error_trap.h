// Error trap for libjpeg: turns every libjpeg error into a jump back to the
// layer operation that started the work, with a failure code, instead of the
// library's default of printing a message and exiting the process.
//
// In:  a libjpeg object whose err field points at an IjlErrorTrap.
// Out: ijlTrapFail jumps to the trap's jump buffer; warnings and trace
//      messages are dropped silently.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

struct IjlErrorTrap {
    jpeg_error_mgr pub;  // first member: libjpeg sees only this part
    std::jmp_buf jump;
    int failure;  // result the interrupted operation returns
};

// Installs the silent handlers and returns the pointer for the object's err
// field. The caller sets the jump buffer (setjmp) before any libjpeg call.
jpeg_error_mgr* ijlTrapInstall(IjlErrorTrap* trap);

// Ends the running operation with the given failure result.
[[noreturn]] void ijlTrapFail(j_common_ptr cinfo, int failure);
