// The printer: a printout goes out as one whole job.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Printer {
public:
    virtual ~Printer() = default;
    // Sends the bytes of one printout; false (with a short reason) when no
    // printer took the job.
    virtual bool printJob(std::string_view bytes, std::string& reason) = 0;
};

}  // namespace platform
