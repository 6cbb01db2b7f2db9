#include "files/unsaved_keeping.h"

#include "files/program_files.h"

namespace files {

double UnsavedKeeping::nextDeadline(double) {
    return lookPutOff_ ? nextLook_ : platform::kNoDeadline;
}

void UnsavedKeeping::service(double now) {
    if (now < nextLook_) {
        lookPutOff_ = true;
        return;
    }
    nextLook_ = now + kLookInterval;
    lookPutOff_ = false;
    if (state_.Store.lines == seen_.lines && state_.FiledProgram == seenFiled_) return;
    seen_ = state_.Store;
    seenFiled_ = state_.FiledProgram;
    hold_(unsavedProgram(state_));
}

}  // namespace files
