// Writing the files a user names on the command line (a simulation's CSV,
// plot and trace; the console's port trace) so that nobody else can make
// the write land elsewhere. Each system's backend defines these.
//
// A name is written only when it is missing or a regular file: a FIFO, a
// device or a folder of that name is refused at once, never opened for
// writing (a FIFO with no reader would hold the program in open()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// A file written whole or not at all: the bytes go into a temporary file
// beside the target, created exclusively under a name nobody can guess
// (".indexcon-" and random hexadecimal digits, then the ending asked for),
// so no link planted beforehand is followed; commit() renames it over the
// target, which replaces a link at that name instead of writing through it.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards what is not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary for `target`, its name ending in `ending` (".part",
    // ".svg": some programs go by the ending). False with `error` in words
    // when the target may not be written or no temporary can be made.
    bool open(const std::string& target, const std::string& ending, std::string& error);
    bool isOpen() const { return handle_ != kNone; }
    // The temporary's name, for a program that writes or reads it by name.
    const std::string& temporaryPath() const { return temporary_; }

    // Appends `size` bytes; after the first failure nothing more is written
    // and the failure is kept for commit().
    bool write(const char* bytes, std::size_t size);
    // A stdio stream of its own on the temporary, for a program started with
    // it as its standard output (gnuplot drawing a plot); null when none can
    // be made. The caller closes it before commit().
    std::FILE* separateStream();
    // The first write's failure in words; empty while every write went in.
    const std::string& failure() const { return writeError_; }
    // Closes the temporary and puts it in place under the target's name.
    // False with `error` when a write failed or it could not be put there;
    // the temporary is gone either way.
    bool commit(std::string& error);
    // Closes and removes the temporary; the target is left as it was.
    void discard();

private:
    static constexpr std::intptr_t kNone = -1;
    std::string target_;
    std::string temporary_;
    std::intptr_t handle_ = kNone;  // the system's descriptor or handle
    std::string writeError_;        // the first write that failed, in words
};

// Opens `path` for a log that others may follow while it grows (the console's
// port trace): created if missing, emptied if it is a regular file of the
// user's own. A link at that name is not followed, and a file with other
// names (hard links) or another owner is not emptied. A C runtime file
// descriptor (for write(2)/_write), or -1 with `error` in words.
int openLogFile(const std::string& path, std::string& error);

}  // namespace platform
