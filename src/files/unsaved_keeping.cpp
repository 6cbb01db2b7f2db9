/*
 * Compares the store's revision and the filed program with those last seen, calling hold_ only
 * when either differs.
 */
#include "files/unsaved_keeping.h"

#include "files/program_files.h"

namespace files {

void UnsavedKeeping::service(double) {
    if (state_.Store.revision() == seenRevision_ && state_.FiledProgram == seenFiled_) return;
    seenRevision_ = state_.Store.revision();
    seenFiled_ = state_.FiledProgram;
    hold_(unsavedProgram(state_));
}

}  // namespace files
