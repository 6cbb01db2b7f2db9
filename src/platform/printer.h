// The printer: a printout goes out as one whole job.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// One printout: the name the print system shows for the job, and its bytes.
struct PrintJob {
    std::string_view title;
    std::string_view bytes;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Sends one printout; false (with a short reason) when no printer took
    // the job or the print system tells that it cannot print it.
    virtual bool printJob(const PrintJob& job, std::string& reason) = 0;
};

}  // namespace platform
