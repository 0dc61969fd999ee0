// Error trap for libjpeg: silent messages, errors jump back with a result.
#include "codec/jpeg_error_trap.h"

#include "codec/jpeg_kit.h"

namespace {

[[noreturn]] void trapErrorExit(j_common_ptr cinfo) { ijlTrapFail(cinfo, kIjlCodecError); }

void trapSilentOutput(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* ijlTrapInstall(IjlErrorTrap* trap) {
    jpeg_error_mgr* err = jpeg_std_error(&trap->pub);
    err->error_exit = trapErrorExit;
    err->output_message = trapSilentOutput;
    trap->failure = kIjlCodecError;
    return err;
}

void ijlTrapFail(j_common_ptr cinfo, int failure) {
    // pub is the first member, so the error manager's address is the trap's.
    IjlErrorTrap* trap = reinterpret_cast<IjlErrorTrap*>(cinfo->err);
    trap->failure = failure;
    std::longjmp(trap->jump, 1);
}
